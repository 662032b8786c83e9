import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge';
import { setCurrentAccountId } from './context';
import {
  addRelation,
  connectPlugin,
  getItem,
  importData,
  listItems,
  loadItemPages,
  newIdempotencyKey,
  removeItemPerson,
  requestBrief,
  runItemAction,
  saveAutonomyRule,
  syncGoogleCalendar,
  updateItem,
} from './endpoints';

let calls: { url: string; init: RequestInit }[];
let answer: (url: string, init: RequestInit) => unknown;

beforeEach(() => {
  calls = [];
  answer = () => ({});
  setCurrentAccountId('acc-1');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      const body = await answer(url, init);
      return new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeBridge();
  setCurrentAccountId(null);
});

describe('paths and bodies', () => {
  it('encodes item ids in every item path', async () => {
    await getItem('a/b#c');
    await updateItem('a/b', 4, { title: 'T' });
    await runItemAction('x#y', 'complete', 'done');
    await runItemAction('x', 'archive');
    await removeItemPerson('i/1', 'p#2', 'deliver_to');
    await addRelation('i?1', 'j', 'depends_on');
    expect(calls.map((c) => c.url)).toEqual([
      '/api/items/a%2Fb%23c',
      '/api/items/a%2Fb',
      '/api/items/x%23y/complete',
      '/api/items/x/archive',
      '/api/items/i%2F1/people/p%232/deliver_to',
      '/api/items/i%3F1/relations',
    ]);
    expect(JSON.parse(String(calls[1].init.body))).toEqual({ title: 'T', revision: 4 });
    expect(calls[2].init.body).toBe('{"note":"done"}');
    expect(calls[3].init.body).toBe('{}');
  });

  it('sends tags as one JSON array parameter, and none for an empty list', async () => {
    await listItems({ type: 'action', tags: [] });
    await listItems({ type: 'action,waiting', tags: ['a', 'b c'], include_closed: 1 });
    expect(calls[0].url).toBe('/api/items?type=action');
    expect(new URL(calls[1].url, 'http://x').searchParams.get('tags')).toBe('["a","b c"]');
  });

  it('connects Wispr Flow with no body in a browser and {client: "desktop"} on the desktop', async () => {
    await connectPlugin('wispr-flow');
    expect(calls[0].init.body).toBeUndefined();
    const bridge = installFakeBridge(() => ({ status: 200, headers: { 'content-type': 'application/json' }, body: '{"url":"u"}' }));
    await connectPlugin('wispr-flow');
    expect(bridge.invoke).toHaveBeenCalledWith('api_request', {
      request: expect.objectContaining({ path: '/api/plugins/wispr-flow/connect', body: '{"client":"desktop"}' }),
    });
  });

  it('imports with the document as read and the given idempotency key', async () => {
    const key = newIdempotencyKey();
    expect(key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await importData('{"source":"x","items":[]}', true, key);
    expect(calls[0].url).toBe('/api/import?update_existing=1');
    expect(calls[0].init.body).toBe('{"source":"x","items":[]}');
    expect(new Headers(calls[0].init.headers).get('Idempotency-Key')).toBe(key);
  });
});

describe('autonomy rules', () => {
  it('puts a dotted operation key into the path as it is', async () => {
    await saveAutonomyRule('capture.create', true, 'ok');
    expect(calls[0].url).toBe('/api/autonomy/capture.create');
    expect(calls[0].init.method).toBe('PUT');
    expect(JSON.parse(String(calls[0].init.body))).toEqual({ allowed: true, note: 'ok' });
  });

  it.each(['../agents/x', 'item.update?x=1', 'a/b', '', 'item.update#x'])(
    'refuses %j without sending anything',
    async (operation) => {
      await expect(saveAutonomyRule(operation, true, '')).rejects.toMatchObject({
        status: 400,
        message: `Unknown operation: ${operation}.`,
      });
      expect(calls).toHaveLength(0);
    },
  );
});

describe('paged list loading', () => {
  it('reads 200 at a time and stops when nothing more is left', async () => {
    answer = (url) => {
      const offset = Number(new URL(url, 'http://x').searchParams.get('offset'));
      return { items: [{ id: `i${offset}` }], has_more: offset < 200 };
    };
    const result = await loadItemPages({ type: 'action' }, 5);
    expect(calls.map((c) => c.url)).toEqual([
      '/api/items?type=action&limit=200&offset=0',
      '/api/items?type=action&limit=200&offset=200',
    ]);
    expect(result).toEqual({ items: [{ id: 'i0' }, { id: 'i200' }], has_more: false });
  });

  it('offers more when the last page asked for still has more', async () => {
    answer = () => ({ items: [{ id: 'x' }], has_more: true });
    const result = await loadItemPages({}, 2);
    expect(calls).toHaveLength(2);
    expect(result.has_more).toBe(true);
  });
});

describe('brief requests', () => {
  it('share one request while in flight and ask again once settled', async () => {
    const releases: (() => void)[] = [];
    const release = () => releases.forEach((fn) => fn());
    answer = () => new Promise((resolve) => releases.push(() => resolve({ content: 'brief' })));
    const first = requestBrief('e/1', 'all', 'en:UTC');
    const second = requestBrief('e/1', 'all', 'en:UTC');
    const other = requestBrief('e/1', 'people', 'en:UTC');
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    release();
    await expect(first).resolves.toEqual({ content: 'brief' });
    expect(await second).toBe(await first);
    await other;
    expect(calls[0].url).toBe('/api/calendar/events/e%2F1/briefing');
    answer = () => ({ content: 'again' });
    await expect(requestBrief('e/1', 'all', 'en:UTC')).resolves.toEqual({ content: 'again' });
    expect(calls).toHaveLength(3);
  });

  it('forgets a failed request so the next ask goes out', async () => {
    answer = () => Promise.reject(new Error('offline'));
    await expect(requestBrief('e1', 'all', 'k')).rejects.toThrow('offline');
    answer = () => ({ content: 'ok' });
    await expect(requestBrief('e1', 'all', 'k')).resolves.toEqual({ content: 'ok' });
  });
});

describe('calendar synchronisation loop', () => {
  it('repeats while more is left and stops at 30 passes', async () => {
    answer = () => ({ result: { has_more: true } });
    await expect(syncGoogleCalendar()).resolves.toEqual({ result: { has_more: true } });
    expect(calls).toHaveLength(30);
  });

  it('stops as soon as nothing more is left', async () => {
    let pass = 0;
    answer = () => ({ result: { has_more: ++pass < 3 } });
    await syncGoogleCalendar();
    expect(calls).toHaveLength(3);
  });

  it('stops with the session-changed error when the account switches between passes', async () => {
    answer = () => {
      setCurrentAccountId('acc-2');
      return { result: { has_more: true } };
    };
    // The first answer itself already fails the account check inside the call.
    await expect(syncGoogleCalendar()).rejects.toMatchObject({ status: 401, message: 'Your session changed. Sign in again.' });
    expect(calls).toHaveLength(1);
  });

  it('does not send the next pass after an account switch between passes', async () => {
    const fetchMock = globalThis.fetch as ReturnType<typeof vi.fn>;
    fetchMock.mockImplementation(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      // The switch happens while the answer body is read, after the call's own account check.
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (calls.length === 2) setCurrentAccountId('acc-2');
          controller.enqueue(new TextEncoder().encode('{"result":{"has_more":true}}'));
          controller.close();
        },
      });
      return new Response(body, { headers: { 'Content-Type': 'application/json' } });
    });
    await expect(syncGoogleCalendar()).rejects.toMatchObject({ message: 'Your session changed. Sign in again.' });
    expect(calls).toHaveLength(2);
  });
});
