import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { isEditableTarget, isVisible } from '../ui/focus';
import { commandKeyFor } from './commandWords';
import { SelectionContext, SelectionStore } from './selection';

export interface CommandRow {
  key: string;
  id: string;
  title: string;
  label: string | null;
  letter: string | null;
  disabled: boolean;
  element: HTMLElement;
}

const WATCHED = ['hidden', 'aria-hidden', 'disabled', 'data-item-title', 'data-command-label', 'data-command-key'];

export function readCommandRows(main: HTMLElement | null): CommandRow[] {
  if (!main) return [];
  return Array.from(main.querySelectorAll<HTMLElement>('[data-command-row]'))
    .filter((element) => !element.closest('[role="dialog"]') && isVisible(element))
    .map((element) => {
      const button = element.querySelector<HTMLButtonElement>('.item-command');
      const label = button?.dataset.commandLabel ?? null;
      return {
        key: element.dataset.commandRow ?? '',
        id: element.dataset.itemId ?? '',
        title: element.dataset.itemTitle ?? element.querySelector('.item-title')?.textContent ?? '',
        label,
        letter: button?.dataset.commandKey ?? commandKeyFor(label),
        disabled: button ? button.disabled : true,
        element,
      };
    });
}

function anyDialogShown(): boolean {
  return Array.from(document.querySelectorAll<HTMLElement>('[role="dialog"]')).some(isVisible);
}

interface ListCommandState {
  rows: CommandRow[];
  current: CommandRow | null;
  open: (row: CommandRow) => void;
  run: (row: CommandRow) => void;
}

const ListCommandContext = createContext<ListCommandState>({ rows: [], current: null, open: () => {}, run: () => {} });

function openRow(row: CommandRow) {
  row.element.querySelector<HTMLElement>('[data-row-open]')?.click();
}

function runRow(row: CommandRow) {
  const button = row.element.querySelector<HTMLButtonElement>('.item-command');
  if (button && !button.disabled) button.click();
}

export function ListCommandProvider({ path, children }: { path: string; children?: ReactNode }) {
  const store = useMemo(() => new SelectionStore(), []);
  const [rows, setRows] = useState<CommandRow[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  useEffect(() => store.subscribe(() => setSelected(store.get())), [store]);

  useEffect(() => {
    store.set(null);
    let frame = 0;
    const reread = () => {
      frame = 0;
      const next = readCommandRows(document.getElementById('main'));
      setRows(next);
      const key = store.get();
      if (!next.some((row) => row.key === key)) store.set(next[0]?.key ?? null);
    };
    reread();
    const schedule = () => {
      if (!frame) frame = window.requestAnimationFrame(reread);
    };
    const main = document.getElementById('main');
    const observer = new MutationObserver(schedule);
    if (main) {
      observer.observe(main, {
        childList: true,
        subtree: true,
        characterData: true,
        attributes: true,
        attributeFilter: WATCHED,
      });
    }
    return () => {
      observer.disconnect();
      if (frame) window.cancelAnimationFrame(frame);
    };
  }, [path, store]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      const main = document.getElementById('main');
      const bar = document.querySelector('.list-command-bar');
      const control = target?.closest('a, button');
      if (control && !main?.contains(control) && !bar?.contains(control)) return;
      const list = rowsRef.current;
      if (list.length === 0) return;
      if (isEditableTarget(document.activeElement) || isEditableTarget(target)) return;
      if (event.isComposing || event.defaultPrevented) return;
      if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return;
      if (anyDialogShown()) return;
      const index = Math.max(
        0,
        list.findIndex((row) => row.key === store.get()),
      );
      const current = list[index];

      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const next = list[(index + (event.key === 'ArrowDown' ? 1 : -1) + list.length) % list.length];
        store.set(next.key);
        next.element.focus({ preventScroll: true });
        next.element.scrollIntoView?.({ block: 'nearest' });
        return;
      }
      if (event.repeat) return;
      if (event.key === 'Enter') {
        if (control) return;
        event.preventDefault();
        openRow(current);
        return;
      }
      if (current.letter && event.key.toLowerCase() === current.letter && !current.disabled) {
        event.preventDefault();
        runRow(current);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);

  const current = rows.find((row) => row.key === selected) ?? null;
  const value = useMemo(() => ({ rows, current, open: openRow, run: runRow }), [rows, current]);
  return (
    <SelectionContext.Provider value={store}>
      <ListCommandContext.Provider value={value}>{children}</ListCommandContext.Provider>
    </SelectionContext.Provider>
  );
}

export function ListCommandBar() {
  const { t } = useLocale();
  const { current, open, run } = useContext(ListCommandContext);
  if (!current) return null;
  return (
    <footer className="list-command-bar" aria-label={t('Comandos da lista')}>
      <span className="list-command-hint">
        <kbd>↑↓</kbd> {t('selecionar')}
      </span>
      <button type="button" className="btn btn-small btn-ghost" onClick={() => open(current)}>
        <kbd>enter</kbd> {t('abrir')}
      </button>
      {current.label && (
        <button
          type="button"
          className="btn btn-small btn-ghost"
          disabled={current.disabled}
          aria-label={`${current.label}: ${current.title}`}
          onClick={() => run(current)}
        >
          {current.letter && <kbd>{current.letter}</kbd>} {current.label}
        </button>
      )}
      <span className="list-command-selection" role="status" aria-live="polite">
        {current.title}
      </span>
    </footer>
  );
}
