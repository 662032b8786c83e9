import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { loadItemPages, PAGE_SIZE } from '../items/api';
import { stubFetch } from '../testing/fetchStub';
import { filterParams, readFilters } from './filters';

let stub: ReturnType<typeof stubFetch>;
beforeEach(() => {
  stub = stubFetch();
  setCurrentAccountId('acc-1');
  // 450 matching actions on the service.
  stub.answer = (url) => {
    const query = new URL(url, 'http://x').searchParams;
    const offset = Number(query.get('offset'));
    const count = Math.max(0, Math.min(PAGE_SIZE, 450 - offset));
    return {
      items: Array.from({ length: count }, (_, i) => ({ id: `a${offset + i}` })),
      has_more: offset + count < 450,
    };
  };
});
afterEach(() => {
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

describe('paged loading', () => {
  it.each([
    [1, [0], 200, true],
    [2, [0, 200], 400, true],
    [3, [0, 200, 400], 450, false],
    // Asking past the end stops at the answer that has no more.
    [5, [0, 200, 400], 450, false],
  ])('%i page(s) request offsets %j', async (pages, offsets, count, hasMore) => {
    const params = filterParams(readFilters(new URLSearchParams('tag=a&tag=b'), 'open'));
    const result = await loadItemPages({ type: 'action', order: 'due', dir: 'asc', ...params }, pages);
    const sent = stub.calls.map((call) => new URL(call.url, 'http://x').searchParams);
    expect(sent.map((query) => Number(query.get('offset')))).toEqual(offsets);
    expect(sent.every((query) => query.get('limit') === '200')).toBe(true);
    expect(sent[0].get('tags')).toBe('["a","b"]');
    expect(sent[0].get('completion')).toBe('open');
    expect(result.items).toHaveLength(count);
    expect(result.items.at(-1)?.id).toBe(`a${count - 1}`);
    expect(result.has_more).toBe(hasMore);
  });
});
