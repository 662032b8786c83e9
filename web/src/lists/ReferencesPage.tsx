import { useLocale } from '../i18n/LocaleContext';
import { ItemList } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { EmptyLine } from '../ui/EmptyLine';
import { Section } from '../ui/Section';
import { ListFrame } from './ListFrame';
import { useCreate } from './useCreate';
import { useListFilters } from './useListFilters';
import { usePagedItems } from './usePagedItems';

const BASE = { type: 'reference,note', order: 'updated', dir: 'desc' } as const;

export function ReferencesPage() {
  const { t } = useLocale();
  const today = useToday();
  const filters = useListFilters('reference,note', 'open');
  const paged = usePagedItems(filters, BASE);
  const create = useCreate('note', 'Nova nota', { today, onCreated: paged.reload });
  const empty = !filters.active && !paged.loading && paged.items.length === 0 && !paged.error;

  return (
    <ListFrame path={t('referências')} filters={filters} paged={paged} actions={create.button}>
      {empty ? (
        <EmptyLine line={t('Nenhuma referência ainda.')} />
      ) : (
        <Section title={t('Todas')} count={paged.items.length} hideEmpty={filters.active}>
          <ItemList items={paged.items} today={today} emptyLine="" />
        </Section>
      )}
      {create.dialog}
    </ListFrame>
  );
}
