// The selected row of the list on screen, kept outside React state so that moving the
// selection re-renders two rows, not the whole list.
import { createContext, useCallback, useContext, useSyncExternalStore } from 'react';

export class SelectionStore {
  private key: string | null = null;
  private listeners = new Set<() => void>();

  get = () => this.key;

  set = (key: string | null) => {
    if (key === this.key) return;
    this.key = key;
    this.listeners.forEach((listener) => listener());
  };

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };
}

export const SelectionContext = createContext<SelectionStore | null>(null);

/** Whether this row is the selected one, and how to make it so. */
export function useRowSelection(rowKey: string): { selected: boolean; select: () => void } {
  const store = useContext(SelectionContext);
  const selected = useSyncExternalStore(
    store ? store.subscribe : noopSubscribe,
    () => (store ? store.get() === rowKey : false),
    () => false,
  );
  const select = useCallback(() => store?.set(rowKey), [store, rowKey]);
  return { selected, select };
}

const noopSubscribe = () => () => {};
