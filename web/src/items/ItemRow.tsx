import { Fragment, memo, useState, type MouseEvent, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { commandKeyFor, commandLabelOf } from '../search/commandWords';
import { useRowSelection } from '../search/selection';
import { TagButton } from '../search/TagButton';
import { EmptyLine } from '../ui/EmptyLine';
import { useNotify } from '../ui/toast';
import type { Item } from './api';
import { rowSummaryParts } from './summary';
import { isClosedStatus } from './vocabulary';

export type RowCommand = (item: Item) => unknown | Promise<unknown>;

const COMPLETABLE = new Set(['action', 'agenda', 'meeting']);
const INTERACTIVE = 'a, button, input, select, textarea, label';

export interface ItemRowProps {
  item: Item;
  today: string;
  onComplete?: RowCommand;
  onAction?: RowCommand;
  actionLabel?: string;
  note?: string | null;
  actions?: ReactNode;
  rowKey?: string;
}

/** Which command a row offers: the page's own, else "concluir" for open completable items. */
export function rowCommandOf(
  item: Item,
  { onComplete, onAction, actionLabel }: Pick<ItemRowProps, 'onComplete' | 'onAction' | 'actionLabel'>,
): { label: string; run: RowCommand } | null {
  if (onAction && actionLabel) return { label: actionLabel, run: onAction };
  if (onComplete && COMPLETABLE.has(item.type) && !isClosedStatus(item.status)) {
    return { label: 'concluir', run: onComplete };
  }
  return null;
}

export const ItemRow = memo(function ItemRow({
  item,
  today,
  onComplete,
  onAction,
  actionLabel,
  note,
  actions,
  rowKey,
}: ItemRowProps) {
  const { t, locale } = useLocale();
  const navigate = useNavigate();
  const notify = useNotify();
  const key = rowKey ?? item.id;
  const { selected, select } = useRowSelection(key);
  const [busy, setBusy] = useState(false);
  const parts = rowSummaryParts(item, today, locale, note);
  const hasTags = (item.tags ?? []).length > 0;
  const command = rowCommandOf(item, { onComplete, onAction, actionLabel });
  const label = command ? commandLabelOf(t(command.label)) : '';
  const letter = command ? commandKeyFor(label) : null;
  const path = `/i/${encodeURIComponent(item.id)}`;
  const classes = ['item-row'];
  if (isClosedStatus(item.status)) classes.push('item-closed');
  if (selected) classes.push('item-selected');

  const run = async () => {
    if (!command || busy) return;
    select();
    setBusy(true);
    try {
      await command.run(item);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : '';
      notify(message || t('Não foi possível executar o comando.'), 'error');
    } finally {
      setBusy(false);
    }
  };

  const onRowClick = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest(INTERACTIVE)) return;
    navigate(path);
  };

  return (
    <article
      className={classes.join(' ')}
      tabIndex={0}
      aria-label={item.title}
      aria-current={selected ? true : undefined}
      data-command-row={key}
      data-item-id={item.id}
      data-item-title={item.title}
      onFocus={select}
      onClick={onRowClick}
    >
      <div className="item-body">
        <Link className="item-title" to={path} data-row-open="">
          {item.title}
        </Link>
        <div className="item-meta">
          {parts.map((part, index) => (
            <Fragment key={index}>
              {index > 0 && ' · '}
              {part}
            </Fragment>
          ))}
          {parts.length > 0 && hasTags && <span className="item-tags-separator"> · </span>}
          {parts.length > 0 && !hasTags && ' '}
          <TagButton item={item} />
        </div>
      </div>
      {(command || actions) && (
        <div className={actions ? 'item-row-actions item-row-actions-extra' : 'item-row-actions'}>
          {command && (
            <button
              type="button"
              className="btn btn-small btn-ghost item-command"
              data-command-label={label}
              data-command-key={letter ?? undefined}
              aria-label={`${label}: ${item.title}`}
              aria-busy={busy || undefined}
              disabled={busy}
              onClick={() => void run()}
            >
              {label}
            </button>
          )}
          {actions}
        </div>
      )}
    </article>
  );
});

export interface ItemListProps {
  items: Item[];
  today: string;
  emptyLine: string;
  onComplete?: RowCommand;
  onAction?: RowCommand;
  actionLabel?: string;
  keyPrefix?: string;
}

export function ItemList({ items, today, emptyLine, onComplete, onAction, actionLabel, keyPrefix }: ItemListProps) {
  const { t } = useLocale();
  if (items.length === 0) return <EmptyLine line={t(emptyLine)} />;
  return (
    <div className="item-list">
      {items.map((item) => (
        <ItemRow
          key={item.id}
          item={item}
          today={today}
          onComplete={onComplete}
          onAction={onAction}
          actionLabel={actionLabel}
          rowKey={keyPrefix ? `${keyPrefix}:${item.id}` : undefined}
        />
      ))}
    </div>
  );
}

export function CollapsibleItemList({
  initial = 8,
  ...props
}: Omit<ItemListProps, 'onAction' | 'actionLabel'> & { initial?: number }) {
  const { t } = useLocale();
  const [all, setAll] = useState(false);
  if (all || props.items.length <= initial) return <ItemList {...props} />;
  const hidden = props.items.length - initial;
  return (
    <>
      <ItemList {...props} items={props.items.slice(0, initial)} />
      <button type="button" className="btn btn-small btn-ghost show-others" onClick={() => setAll(true)}>
        {t('ver os outros')} {hidden}
      </button>
    </>
  );
}
