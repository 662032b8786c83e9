// The one completion used by rows and pages: a note in the reader's language, a toast
// naming what the completion unblocked, then the page's own reload.
import { translate } from '../i18n/translate';
import { runItemAction, type Item } from './api';

export interface CompleteContext {
  locale: string;
  notify: (message: string, tone?: 'ok' | 'error') => void;
  reload: () => void;
}

export function completionNote(item: Pick<Item, 'type'>, locale: string): string {
  return translate(item.type === 'waiting' ? 'Entrega resolvida.' : 'Concluída.', locale);
}

export async function completeItem(item: Item, { locale, notify, reload }: CompleteContext): Promise<boolean> {
  let answer: Awaited<ReturnType<typeof runItemAction>>;
  try {
    answer = await runItemAction(item.id, 'complete', completionNote(item, locale));
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : '';
    notify(message || translate('Não foi possível concluir.', locale), 'error');
    return false;
  }
  const titles = (answer?.unblocked ?? []).map((entry) => entry.title).filter(Boolean);
  notify(
    titles.length > 0
      ? translate('Concluída. Liberou {0}.', locale, titles.join(', '))
      : translate('Concluída.', locale),
  );
  reload();
  return true;
}
