import { useCallback } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { listItems, type Item } from '../items/api';
import { completeItem } from '../items/complete';
import { ItemList, ItemRow } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { isClosedStatus } from '../items/vocabulary';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { ListFrame } from './ListFrame';
import { useCreate } from './useCreate';
import { useListFilters } from './useListFilters';
import { usePagedItems } from './usePagedItems';

const BASE = { type: 'action', order: 'due', dir: 'asc' } as const;

export function splitNext(items: Item[], today: string) {
  const open = (item: Item) => item.status === 'open';
  return {
    suggested: items.filter((item) => item.status === 'suggested'),
    focus: items.filter((item) => open(item) && item.focus_date === today),
    available: items.filter((item) => open(item) && !item.blocked && item.focus_date !== today),
    blocked: items.filter((item) => open(item) && item.blocked),
    closed: items.filter((item) => isClosedStatus(item.status)),
  };
}

export function NextPage() {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const filters = useListFilters('action', 'open');
  const paged = usePagedItems(filters, BASE);
  const projects = useResource(
    () => listItems({ type: 'project', status: 'active', order: 'title', dir: 'asc', limit: 100 }),
    [],
  );
  const { reload } = paged;
  const complete = useCallback(
    (item: Item) => completeItem(item, { locale, notify, reload }),
    [locale, notify, reload],
  );
  const create = useCreate('action', 'Novo Next', { today, projects: projects.data?.items, onCreated: reload });
  const sections = splitNext(paged.items, today);
  const hide = filters.active;

  return (
    <ListFrame path="next" filters={filters} paged={paged} actions={create.button}>
      {sections.suggested.length > 0 && (
        <Section title={t('Sugestões aguardando adoção')} count={sections.suggested.length}>
          <ItemList items={sections.suggested} today={today} emptyLine="" keyPrefix="suggested" />
          <p className="row-note">{t('Abra a sugestão para adotá-la como compromisso.')}</p>
        </Section>
      )}
      {sections.focus.length > 0 && (
        <Section title={t('Foco de hoje')} count={sections.focus.length}>
          <ItemList items={sections.focus} today={today} emptyLine="" onComplete={complete} keyPrefix="focus" />
        </Section>
      )}
      {filters.situation !== 'closed' && (
        <Section title={t('Disponíveis')} count={sections.available.length} hideEmpty={hide}>
          <ItemList
            items={sections.available}
            today={today}
            emptyLine="Nenhum Next disponível. Crie um em “Novo Next”."
            onComplete={complete}
          />
        </Section>
      )}
      {filters.situation !== 'closed' && (
        <Section title={t('Bloqueadas')} count={sections.blocked.length} hideEmpty={hide}>
          {sections.blocked.length === 0 ? (
            <ItemList items={[]} today={today} emptyLine="Nenhuma ação bloqueada." />
          ) : (
            sections.blocked.map((item) => (
              <div key={item.id} className="attention">
                <ItemRow item={item} today={today} onComplete={complete} rowKey={`blocked:${item.id}`} />
              </div>
            ))
          )}
        </Section>
      )}
      {filters.situation !== 'open' && (
        <Section title={t('Concluídas e encerradas')} count={sections.closed.length} hideEmpty={hide}>
          <ItemList items={sections.closed} today={today} emptyLine="Nenhuma ação encerrada." />
        </Section>
      )}
      {create.dialog}
    </ListFrame>
  );
}
