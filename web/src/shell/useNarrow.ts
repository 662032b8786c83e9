import { useSyncExternalStore } from 'react';

export const NARROW_QUERY = '(max-width: 900px)';

function subscribe(callback: () => void): () => void {
  const list = window.matchMedia(NARROW_QUERY);
  list.addEventListener('change', callback);
  return () => list.removeEventListener('change', callback);
}

export function useNarrow(): boolean {
  return useSyncExternalStore(subscribe, () => window.matchMedia(NARROW_QUERY).matches);
}
