import { useCallback, useEffect, useRef, useState } from 'react';
import { translateMessage } from '../i18n/translate';
import { useLocale } from '../i18n/LocaleContext';
import { onDataChanged } from './events';

export interface Resource<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
  setData: (value: T | null) => void;
}

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export function useResource<T>(loader: () => Promise<T>, deps: readonly unknown[]): Resource<T> {
  const { locale, timezone } = useLocale();
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [counter, setCounter] = useState(0);
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  const latest = useRef(0);

  useEffect(() => {
    const read = ++latest.current;
    setLoading(true);
    setError(null);
    loaderRef.current().then(
      (value) => {
        if (read !== latest.current) return;
        setData(value);
        setError(null);
        setLoading(false);
      },
      (reason: unknown) => {
        if (read !== latest.current) return;
        setData(null);
        setError(messageOf(reason));
        setLoading(false);
      },
    );
    // The caller names the loader's inputs; the loader itself is read through a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...deps, counter, locale, timezone]);

  useEffect(() => {
    // A read that settles after the view went away is dropped.
    return () => {
      latest.current += 1;
    };
  }, []);

  useEffect(() => onDataChanged(() => setCounter((value) => value + 1)), []);

  const reload = useCallback(() => setCounter((value) => value + 1), []);
  const replace = useCallback((value: T | null) => setData(value), []);

  return {
    data,
    error: error === null ? null : translateMessage(error, locale),
    loading,
    reload,
    setData: replace,
  };
}
