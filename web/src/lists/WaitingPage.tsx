import { lazy, Suspense, useCallback, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { ItemList, ItemRow } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { isClosedStatus } from '../items/vocabulary';
import { ModalDialog } from '../ui/ModalDialog';
import { Section } from '../ui/Section';
import { ListFrame } from './ListFrame';
import { useListFilters } from './useListFilters';
import { usePagedItems } from './usePagedItems';

const FollowUpForm = lazy(() => import('./FollowUpForm').then((module) => ({ default: module.FollowUpForm })));
const BASE = { type: 'waiting', order: 'follow_up', dir: 'asc' } as const;

export function WaitingPage() {
  const { t } = useLocale();
  const today = useToday();
  const filters = useListFilters('waiting', 'all');
  const paged = usePagedItems(filters, BASE);
  const [following, setFollowing] = useState<Item | null>(null);
  const followUp = useCallback((item: Item) => setFollowing(item), []);
  const suggested = paged.items.filter((item) => item.status === 'suggested');
  const waiting = paged.items.filter((item) => item.status === 'waiting');
  const closed = paged.items.filter((item) => isClosedStatus(item.status));
  const hide = filters.active;

  return (
    <ListFrame path="waiting" filters={filters} paged={paged}>
      {suggested.length > 0 && (
        <Section title={t('Sugestões aguardando adoção')} count={suggested.length}>
          <ItemList items={suggested} today={today} emptyLine="" keyPrefix="suggested" />
        </Section>
      )}
      {filters.situation !== 'closed' && (
        <Section title={t('Em espera')} count={waiting.length} hideEmpty={hide}>
          {waiting.length === 0
            ? paged.loaded && <p className="muted">{t('Nenhuma entrega em acompanhamento.')}</p>
            : waiting.map((item) => (
                <div key={item.id} className="capture-card">
                  <ItemRow item={item} today={today} onAction={followUp} actionLabel="acompanhar" />
                  {item.needs_review && (
                    <p className="row-note">
                      {t('Revisar:')} {item.review_note}
                    </p>
                  )}
                </div>
              ))}
        </Section>
      )}
      {filters.situation !== 'open' && (
        <Section title={t('Resolvidas e encerradas')} count={closed.length} hideEmpty={hide}>
          <ItemList items={closed} today={today} emptyLine="Nada resolvido ainda." />
        </Section>
      )}
      {following && (
        <ModalDialog title="Acompanhar" onClose={() => setFollowing(null)}>
          <Suspense fallback={null}>
            <FollowUpForm
              item={following}
              today={today}
              onDone={() => {
                setFollowing(null);
                paged.reload();
              }}
            />
          </Suspense>
        </ModalDialog>
      )}
    </ListFrame>
  );
}
