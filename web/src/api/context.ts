import type { Locale } from '../i18n/translate';

// Session context read by code that runs outside views (service calls, errors, loops).
let accountId: string | null = null;
let locale: Locale = 'en';

export function currentAccountId(): string | null {
  return accountId;
}

export function setCurrentAccountId(id: string | null | undefined): void {
  accountId = id ?? null;
}

export function currentLocale(): Locale {
  return locale;
}

export function setCurrentLocale(next: string | null | undefined): void {
  locale = next === 'pt-BR' ? 'pt-BR' : 'en';
}
