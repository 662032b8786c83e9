import { lazy, Suspense, useCallback, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { runItemAction, type Item } from '../items/api';
import { ItemRow } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { isClosedStatus } from '../items/vocabulary';
import { EmptyLine } from '../ui/EmptyLine';
import { ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { failureMessage } from './errors';
import { ListFrame } from './ListFrame';
import { useListFilters } from './useListFilters';
import { usePagedItems } from './usePagedItems';

const PromoteForm = lazy(() => import('./PromoteForm').then((module) => ({ default: module.PromoteForm })));
const BASE = { type: 'someday', order: 'updated', dir: 'desc' } as const;

export function SomedayPage() {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const filters = useListFilters('someday', 'open');
  const paged = usePagedItems(filters, BASE);
  const [promoting, setPromoting] = useState<Item | null>(null);
  const promote = useCallback((item: Item) => setPromoting(item), []);
  const { reload } = paged;

  const discard = async (item: Item) => {
    try {
      await runItemAction(item.id, 'cancel', t('Descartada do Someday.'));
      notify(t('Descartada.'));
      reload();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível descartar.', locale), 'error');
    }
  };

  return (
    <ListFrame path="someday" filters={filters} paged={paged}>
      {!filters.active && !paged.loading && paged.items.length === 0 && !paged.error && (
        <EmptyLine line={t('Nenhuma ideia guardada.')} />
      )}
      {paged.items.map((item) => {
        const open = !isClosedStatus(item.status);
        return (
          <div key={item.id} className="capture-card">
            <ItemRow
              item={item}
              today={today}
              onAction={open ? promote : undefined}
              actionLabel={open ? 'promover' : undefined}
              actions={
                open ? (
                  <button type="button" className="btn btn-small btn-ghost" onClick={() => void discard(item)}>
                    {t('descartar')}
                  </button>
                ) : undefined
              }
            />
          </div>
        );
      })}
      {promoting && (
        <ModalDialog title="Promover" onClose={() => setPromoting(null)}>
          <Suspense fallback={null}>
            <PromoteForm
              item={promoting}
              today={today}
              onDone={() => {
                setPromoting(null);
                reload();
              }}
            />
          </Suspense>
        </ModalDialog>
      )}
    </ListFrame>
  );
}
