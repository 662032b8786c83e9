import { useState, type MouseEvent } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { ListFrame } from '../lists/ListFrame';
import { useListFilters } from '../lists/useListFilters';
import { usePagedItems } from '../lists/usePagedItems';
import { useRowSelection } from '../search/selection';
import { TagButton } from '../search/TagButton';
import { Chip } from '../ui/Chip';
import { EmptyLine } from '../ui/EmptyLine';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { isClosedStatus, statusLabel } from '../items/vocabulary';
import { startReview, type ReviewKind } from './api';
import { displayTitle, kindLabel, REVIEW_KINDS } from './kinds';
import { messageOf } from './parts';

const BASE = { type: 'review', order: 'created', dir: 'desc' } as const;
const INTERACTIVE = 'a, button, input, select, textarea, label';

function ReviewRow({ review }: { review: Item }) {
  const { locale } = useLocale();
  const navigate = useNavigate();
  const key = `review:${review.id}`;
  const { selected, select } = useRowSelection(key);
  const title = displayTitle(review, locale);
  const path = `/reviews/${encodeURIComponent(review.id)}`;
  const classes = ['item-row', 'review-row'];
  if (review.status === 'completed' || isClosedStatus(review.status)) classes.push('item-closed');
  if (selected) classes.push('item-selected');
  const onClick = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest(INTERACTIVE)) return;
    navigate(path);
  };
  return (
    <article
      className={classes.join(' ')}
      tabIndex={0}
      aria-label={title}
      aria-current={selected ? true : undefined}
      data-command-row={key}
      data-item-id={review.id}
      data-item-title={title}
      onFocus={select}
      onClick={onClick}
    >
      <div className="item-body">
        <Link className="item-title" to={path} data-row-open="">
          {title}
        </Link>
        <div className="item-meta">
          <Chip>{kindLabel(review.subtype, locale)}</Chip> <Chip tone="dim">{statusLabel(review.status, locale)}</Chip>{' '}
          <TagButton item={review} />
        </div>
      </div>
    </article>
  );
}

export function ReviewsPage() {
  const { t } = useLocale();
  const notify = useNotify();
  const navigate = useNavigate();
  const filters = useListFilters('review', 'all');
  const paged = usePagedItems(filters, BASE);
  const [starting, setStarting] = useState(false);

  const start = async (kind: ReviewKind) => {
    if (starting) return;
    setStarting(true);
    try {
      const answer = await startReview(kind);
      navigate(`/reviews/${encodeURIComponent(answer.item.id)}`);
    } catch (error) {
      notify(messageOf(error) || t('Não foi possível iniciar.'), 'error');
      setStarting(false);
    }
  };

  const rows = paged.items;
  return (
    <ListFrame path={t('revisões')} filters={filters} paged={paged}>
      <div className="review-starts">
        {REVIEW_KINDS.map((entry) => (
          <button
            key={entry.kind}
            type="button"
            className={entry.kind === 'daily_close' ? 'btn btn-small btn-primary' : 'btn btn-small'}
            disabled={starting}
            onClick={() => void start(entry.kind as ReviewKind)}
          >
            {t(entry.button)}
          </button>
        ))}
      </div>
      <Section title={t('Registros')} count={rows.length} hideEmpty={filters.active && !paged.loading}>
        {rows.length === 0 ? (
          filters.active ? null : (
            <EmptyLine line={t('Nenhuma revisão registrada ainda.')} />
          )
        ) : (
          <div className="item-list">
            {rows.map((review) => (
              <ReviewRow key={review.id} review={review} />
            ))}
          </div>
        )}
      </Section>
    </ListFrame>
  );
}
