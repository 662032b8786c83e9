import type { Locale } from './translate';

// The message locale read by code that runs outside views (service calls, host errors).
let locale: Locale = 'en';

export function currentLocale(): Locale {
  return locale;
}

export function setCurrentLocale(next: string | null | undefined): void {
  locale = next === 'pt-BR' ? 'pt-BR' : 'en';
}
