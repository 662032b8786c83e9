import { lazy, Suspense, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { EMPTY_DRAFT, type CreateKind, type Draft } from './drafts';
import { CreateButton } from './ListFrame';

// Dialogs are not needed at first paint; they load when first opened.
const CreateDialog = lazy(() => import('./createForms'));

export function useCreate(
  kind: CreateKind,
  label: string,
  options: { today: string; projects?: Item[]; onCreated: (item: Item) => void },
) {
  const { t } = useLocale();
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState<Draft>(EMPTY_DRAFT);
  const button = <CreateButton label={t(label)} onClick={() => setOpen(true)} />;
  const dialog = open ? (
    <Suspense fallback={null}>
      <CreateDialog
        kind={kind}
        draft={draft}
        setDraft={setDraft}
        today={options.today}
        projects={options.projects}
        onClose={() => setOpen(false)}
        onCreated={options.onCreated}
      />
    </Suspense>
  ) : null;
  return { button, dialog };
}
