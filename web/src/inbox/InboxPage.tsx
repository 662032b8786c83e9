import { lazy, Suspense, useCallback, useState } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { ItemRow } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { isClosedStatus } from '../items/vocabulary';
import { ListFrame } from '../lists/ListFrame';
import { useListFilters } from '../lists/useListFilters';
import { usePagedItems } from '../lists/usePagedItems';
import { listPeople } from '../people/api';
import { EmptyLine } from '../ui/EmptyLine';
import './inbox.css';

const ProcessCaptureDialog = lazy(() =>
  import('./ProcessCaptureDialog').then((module) => ({ default: module.ProcessCaptureDialog })),
);

// Oldest first: the Inbox is worked in the order things arrived.
const BASE = { type: 'capture', order: 'created', dir: 'asc' } as const;

export function InboxPage() {
  const { t } = useLocale();
  const today = useToday();
  const filters = useListFilters('capture', 'open');
  const paged = usePagedItems(filters, BASE);
  const people = useResource(() => listPeople(), []);
  const [processing, setProcessing] = useState<Item | null>(null);
  const open = useCallback((item: Item) => setProcessing(item), []);
  const { reload } = paged;

  return (
    <ListFrame path="inbox" filters={filters} paged={paged}>
      {!filters.active && !paged.loading && paged.items.length === 0 && !paged.error && (
        <EmptyLine line={t('Nada na Inbox. A captura fica na barra abaixo.')} />
      )}
      {paged.items.length > 0 && (
        <div className="capture-list">
          {paged.items.map((item) => {
            const pending = !isClosedStatus(item.status);
            return (
              <div key={item.id} className="capture-card">
                {item.subtype === 'meeting_suggestion' && (
                  <p className="capture-suggestion">
                    {t('Sugestão de reunião')}
                    <span className="capture-source"> · Wispr Flow</span>
                  </p>
                )}
                <ItemRow
                  item={item}
                  today={today}
                  onAction={pending ? open : undefined}
                  actionLabel={pending ? 'Processar' : undefined}
                />
              </div>
            );
          })}
        </div>
      )}
      {processing && (
        <Suspense fallback={null}>
          <ProcessCaptureDialog
            capture={processing}
            people={people.data?.items ?? []}
            today={today}
            onClose={() => setProcessing(null)}
            onDone={() => {
              setProcessing(null);
              reload();
            }}
          />
        </Suspense>
      )}
    </ListFrame>
  );
}
