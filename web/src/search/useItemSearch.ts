import { useEffect, useRef, useState } from 'react';
import { searchItems, type Item } from '../items/api';

export const PALETTE_DEBOUNCE_MS = 160;
export const PICKER_DEBOUNCE_MS = 180;

/**
 * Searches after the query rests for `delay` ms. An answer for a query that has since
 * changed (or after `active` went false) is dropped, so results never go backwards.
 */
export function useItemSearch(query: string, active: boolean, delay: number) {
  const [results, setResults] = useState<Item[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [answered, setAnswered] = useState<string | null>(null);
  const latest = useRef(0);
  const trimmed = query.trim();

  useEffect(() => {
    const ticket = ++latest.current;
    if (!active || trimmed.length < 2) {
      setResults([]);
      setError(null);
      setAnswered(null);
      return;
    }
    const timer = window.setTimeout(() => {
      searchItems(trimmed).then(
        (answer) => {
          if (ticket !== latest.current) return;
          setResults(answer.items ?? []);
          setError(null);
          setAnswered(trimmed);
        },
        (reason: unknown) => {
          if (ticket !== latest.current) return;
          setError(reason instanceof Error ? reason.message : String(reason));
        },
      );
    }, delay);
    return () => window.clearTimeout(timer);
  }, [trimmed, active, delay]);

  return { results, error, answered, ready: trimmed.length >= 2 };
}
