// Session context read by code that runs outside views (service calls, errors, loops).
let accountId: string | null = null;

export function currentAccountId(): string | null {
  return accountId;
}

export function setCurrentAccountId(id: string | null | undefined): void {
  accountId = id ?? null;
}

// The message locale lives with the translation; the session sets it here with the account.
export { currentLocale, setCurrentLocale } from '../i18n/current';
