// Pieces the review workspaces share: step panels and their navigator, the linked records,
// the snapshot line and a guard that keeps one action running at a time.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { ItemRow } from '../items/ItemRow';
import { statusLabel } from '../items/vocabulary';
import { TagButton } from '../search/TagButton';
import { Chip } from '../ui/Chip';
import { EmptyLine } from '../ui/EmptyLine';
import { MarkdownView } from '../ui/MarkdownView';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { displayTitle, linkedRecords } from './kinds';
import type { Review } from './records';

export function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : '';
}

/**
 * Runs one action at a time: while it runs `busy` is set, a failure becomes an error toast
 * (the service's message or the fallback), and the result says whether it succeeded.
 */
export function useAction() {
  const { t } = useLocale();
  const notify = useNotify();
  const [busy, setBusy] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(
    async (key: string, action: () => Promise<unknown>, fallback: string): Promise<boolean> => {
      if (running.current) return false;
      running.current = true;
      setBusy(key);
      try {
        await action();
        return true;
      } catch (error) {
        notify(messageOf(error) || t(fallback), 'error');
        return false;
      } finally {
        running.current = false;
        setBusy(null);
      }
    },
    [notify, t],
  );
  return { busy, run };
}

export interface Step {
  label: string;
  count?: number;
}

export function stepAnchor(step: number): string {
  return `passo-${step}`;
}

export function StepNavigator({
  title,
  steps,
  onOpen,
  review,
}: {
  title: string;
  steps: Step[];
  onOpen: (step: number) => void;
  review: Item;
}) {
  const { t } = useLocale();
  const go = (step: number) => {
    onOpen(step);
    // The panel opens on this render; scroll once it is laid out.
    requestAnimationFrame(() => document.getElementById(stepAnchor(step))?.scrollIntoView({ block: 'start' }));
  };
  return (
    <nav className="step-nav" aria-label={t(title)}>
      {steps.map((step, index) => (
        <a
          key={index}
          className="step-link"
          href={`#${stepAnchor(index + 1)}`}
          onClick={(event) => {
            event.preventDefault();
            go(index + 1);
          }}
        >
          <span className="step-number">{index + 1}</span> {t(step.label)}
          {step.count !== undefined && step.count > 0 && <span className="section-count">{step.count}</span>}
        </a>
      ))}
      <TagButton item={review} />
    </nav>
  );
}

export function StepPanel({
  step,
  title,
  hint,
  count,
  actions,
  open,
  onToggle,
  children,
}: {
  step: number;
  title: string;
  hint: string;
  count?: number;
  actions?: ReactNode;
  open: boolean;
  onToggle: () => void;
  children?: ReactNode;
}) {
  const { t } = useLocale();
  return (
    <div id={stepAnchor(step)} className="step-panel">
      <Section title={t(title)} hint={t(hint)} count={count} actions={actions} collapsed={!open} onToggle={onToggle}>
        {children}
      </Section>
    </div>
  );
}

/** Which panels are open, keyed by step number (0 for the linked records). */
export function usePanels(initial: Record<number, boolean>) {
  const [open, setOpen] = useState(initial);
  const toggle = (step: number) => setOpen((state) => ({ ...state, [step]: !state[step] }));
  const show = (step: number) => setOpen((state) => ({ ...state, [step]: true }));
  return { open: (step: number) => Boolean(open[step]), toggle, show };
}

export function SnapshotLine({ snapshot }: { snapshot?: string | null }) {
  const { t } = useLocale();
  if (!snapshot) return null;
  return (
    <p className="muted snapshot-line">
      {t('Snapshot do período:')} {snapshot.length} {t('caracteres de evidências armazenadas.')}
    </p>
  );
}

/** The linked records of a daily review: links only, no removal and no picker. */
export function LinkedRecordsPanel({
  review,
  hint,
  open,
  onToggle,
}: {
  review: Review;
  hint: string;
  open: boolean;
  onToggle: () => void;
}) {
  const { t } = useLocale();
  const links = linkedRecords(review.id, review.relations);
  return (
    <Section
      title={t('Registros vinculados')}
      count={links.length}
      hint={t(hint)}
      collapsed={!open}
      onToggle={onToggle}
    >
      {links.length === 0 ? (
        <EmptyLine line={t('Nada vinculado ainda.')} />
      ) : (
        <ul className="linked-records">
          {links.map((link) => (
            <li key={link.relationId}>
              <Link to={`/i/${encodeURIComponent(link.id)}`}>{link.title ?? t('Registro vinculado')}</Link>
            </li>
          ))}
        </ul>
      )}
    </Section>
  );
}

export function StatusChip({ status, tone }: { status: string; tone: 'dim' | 'accent' | 'default' }) {
  const { locale } = useLocale();
  return <Chip tone={tone}>{statusLabel(status, locale)}</Chip>;
}

/** The bar of a daily review on its own page; once completed it offers tags and Reopen only. */
export function DailyPageBar({
  path,
  review,
  reopening,
  onReopen,
  children,
}: {
  path: string;
  review: Review;
  reopening: boolean;
  onReopen: () => void;
  children?: ReactNode;
}) {
  const { t, locale } = useLocale();
  const completed = review.status === 'completed';
  return (
    <PageBar
      path={t(path)}
      label={displayTitle(review, locale)}
      meta={
        <>
          <StatusChip status={review.status} tone={completed ? 'dim' : 'accent'} /> {t('cerca de 10 min')}
        </>
      }
      actions={
        completed ? (
          <>
            <TagButton item={review} />
            <button type="button" className="btn btn-small" disabled={reopening} onClick={onReopen}>
              {t('Reabrir para correção')}
            </button>
          </>
        ) : (
          children
        )
      }
    />
  );
}

/** A completed daily review: why it is read-only, its record, the snapshot line, the links. */
export function CompletedDaily({ note, review, children }: { note: string; review: Review; children?: ReactNode }) {
  const { t } = useLocale();
  return (
    <>
      <p className="muted review-note">{t(note)}</p>
      <MarkdownView text={review.content} />
      <SnapshotLine snapshot={review.snapshot} />
      {children}
    </>
  );
}

/** Rows of items, each with its complete command and one more button of the step's own. */
export function RowsWithAction({
  items,
  today,
  prefix,
  label,
  onComplete,
  onAction,
  isBusy,
}: {
  items: Item[];
  today: string;
  prefix: string;
  label: string;
  onComplete: (item: Item) => unknown;
  onAction: (item: Item) => void;
  isBusy: (item: Item) => boolean;
}) {
  const { t } = useLocale();
  return (
    <div className="item-list">
      {items.map((item) => (
        <ItemRow
          key={item.id}
          item={item}
          today={today}
          onComplete={onComplete}
          rowKey={`${prefix}:${item.id}`}
          actions={
            <button
              type="button"
              className="btn btn-small btn-ghost"
              disabled={isBusy(item)}
              onClick={() => onAction(item)}
            >
              {t(label)}
            </button>
          }
        />
      ))}
    </div>
  );
}
