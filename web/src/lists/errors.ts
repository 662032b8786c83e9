import { translate } from '../i18n/translate';

/** The error's own message, or the page's fallback in the reader's language. */
export function failureMessage(error: unknown, fallback: string, locale: string): string {
  const message = error instanceof Error ? error.message : '';
  return message || translate(fallback, locale);
}
