import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { addRelation, getItem, listItems, loadItemPages, removeItemPerson, runItemAction, updateItem } from './api';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];

beforeEach(() => {
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
});

afterEach(() => {
  vi.unstubAllGlobals();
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
});

describe('paged list loading', () => {
  it('reads 200 at a time and stops when nothing more is left', async () => {
    stub.answer = (url) => {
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
    stub.answer = () => ({ items: [{ id: 'x' }], has_more: true });
    const result = await loadItemPages({}, 2);
    expect(calls).toHaveLength(2);
    expect(result.has_more).toBe(true);
  });
});
