import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { DEFAULT_TIMEZONE, normalizeLocale, translate, type Locale } from './translate';

export interface LocaleValue {
  locale: Locale;
  timezone: string;
  t: (key: string, ...args: unknown[]) => string;
}

function makeValue(locale: Locale, timezone: string): LocaleValue {
  return { locale, timezone, t: (key, ...args) => translate(key, locale, ...args) };
}

const LocaleContext = createContext<LocaleValue>(makeValue('en', DEFAULT_TIMEZONE));

export function LocaleProvider({
  locale = 'en',
  timezone = DEFAULT_TIMEZONE,
  children,
}: {
  locale?: string;
  timezone?: string | null;
  children?: ReactNode;
}) {
  const normalized = normalizeLocale(locale);
  const zone = timezone || DEFAULT_TIMEZONE;
  const value = useMemo(() => makeValue(normalized, zone), [normalized, zone]);
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

export function useLocale(): LocaleValue {
  return useContext(LocaleContext);
}
