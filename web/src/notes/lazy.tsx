// The editor and the notes section (with its note view) load on demand, each with a
// placeholder of its own shape, so the editing engine stays out of the first download.
import { lazy, Suspense } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { Section } from '../ui/Section';
import type { ItemNotesProps } from './ItemNotes';
import type { RichTextEditorProps } from './RichTextEditor';

const ItemNotesChunk = lazy(() => import('./ItemNotes'));
const RichTextEditorChunk = lazy(() => import('./RichTextEditor'));

export function LazyItemNotes(props: ItemNotesProps) {
  const { t } = useLocale();
  return (
    <Suspense
      fallback={
        <Section title={t('Notas')}>
          <LoadingSkeleton rows={2} />
        </Section>
      }
    >
      <ItemNotesChunk {...props} />
    </Suspense>
  );
}

export function LazyRichTextEditor(props: RichTextEditorProps) {
  return (
    <Suspense fallback={<LoadingSkeleton rows={3} />}>
      <RichTextEditorChunk {...props} />
    </Suspense>
  );
}
