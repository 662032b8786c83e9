// How the item page runs a change: the call, a toast, and a fresh read of the item —
// also after a 409, because then the copy on screen is what is out of date.
import { useCallback } from 'react';
import { ApiError } from '../../api/client';
import type { Json } from '../../api/request';
import { useLocale } from '../../i18n/LocaleContext';
import { failureMessage } from '../../lists/errors';
import { useNotify } from '../../ui/toast';
import { updateItem } from '../api';
import type { ItemDetail } from './model';

export const ACTION_FALLBACK = 'Não foi possível concluir a ação.';

export type RunOperation = (call: () => Promise<unknown>, done: string, fallback?: string) => Promise<boolean>;

export function isConflict(error: unknown): boolean {
  return error instanceof ApiError && error.status === 409;
}

export function useItemOperation(item: ItemDetail, reload: () => void) {
  const { t, locale } = useLocale();
  const notify = useNotify();

  /** `done` is shown as it is: callers translate it (some carry a title). */
  const run: RunOperation = useCallback(
    async (call, done, fallback = ACTION_FALLBACK) => {
      try {
        await call();
      } catch (error) {
        notify(failureMessage(error, fallback, locale), 'error');
        if (isConflict(error)) reload();
        return false;
      }
      notify(done);
      reload();
      return true;
    },
    [locale, notify, reload],
  );

  // Every edit carries the revision of the copy on screen, so a stale edit is refused.
  const saveField = useCallback(
    (change: Json, done = 'Campo atualizado.') => run(() => updateItem(item.id, item.revision ?? 0, change), t(done)),
    [item.id, item.revision, run, t],
  );

  return { run, saveField };
}
