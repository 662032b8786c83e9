import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch } from '../testing/fetchStub';
import type { Item } from './api';
import { completeItem } from './complete';

let stub: ReturnType<typeof stubFetch>;
beforeEach(() => {
  stub = stubFetch();
  setCurrentAccountId('acc-1');
});
afterEach(() => {
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const item = (type: string): Item => ({ id: 'i1', type, title: 'T', status: 'open' });

describe('completeItem', () => {
  it.each([
    ['waiting', 'pt-BR', 'Entrega resolvida.'],
    ['waiting', 'en', 'Delivery resolved.'],
    ['action', 'pt-BR', 'Concluída.'],
    ['agenda', 'en', 'Completed.'],
  ])('a %s item in %s sends the note %j', async (type, locale, note) => {
    const notify = vi.fn();
    await completeItem(item(type), { locale, notify, reload: () => {} });
    expect(stub.calls[0].url).toBe('/api/items/i1/complete');
    expect(JSON.parse(String(stub.calls[0].init.body))).toEqual({ note });
  });

  it('names the unblocked items in the toast, then reloads', async () => {
    stub.answer = () => ({ unblocked: [{ title: 'A' }, { title: 'B' }] });
    const notify = vi.fn();
    const reload = vi.fn();
    expect(await completeItem(item('action'), { locale: 'en', notify, reload })).toBe(true);
    expect(notify).toHaveBeenCalledWith('Completed. Unblocked A, B.');
    expect(reload).toHaveBeenCalledOnce();
  });

  it('on failure shows an error toast and reloads nothing', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('{}', { status: 500, headers: { 'Content-Type': 'application/json' } })),
    );
    const notify = vi.fn();
    const reload = vi.fn();
    expect(await completeItem(item('action'), { locale: 'en', notify, reload })).toBe(false);
    expect(notify).toHaveBeenCalledWith(expect.stringMatching(/500/), 'error');
    expect(reload).not.toHaveBeenCalled();
  });
});
