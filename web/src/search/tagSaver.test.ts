import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/client';
import type { Item } from '../items/api';
import { deferred } from '../testing/deferred';
import { TagSaver } from './tagSaver';

const item = (revision: number, tags: string[] = []): Item => ({
  id: 'i1',
  type: 'action',
  title: 'T',
  status: 'open',
  revision,
  tags,
});

function harness(start: Item) {
  const calls: { revision: number; tags: string[]; done: ReturnType<typeof deferred<Item>> }[] = [];
  const settled: { latest: Item; error: unknown }[] = [];
  const fetches: string[] = [];
  let fetched: Item = start;
  const saver = new TagSaver(start, {
    save: (_id, revision, tags) => {
      const done = deferred<Item>();
      calls.push({ revision, tags, done });
      return done.promise;
    },
    fetch: async (id) => {
      fetches.push(id);
      return fetched;
    },
    onSettled: (latest, error) => settled.push({ latest, error }),
  });
  return { saver, calls, settled, fetches, setFetched: (value: Item) => (fetched = value) };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('TagSaver', () => {
  it('sends quick edits one at a time, the last with the final list and the revision the first returned', async () => {
    const h = harness(item(3));
    const run = h.saver.change(['a']);
    h.saver.change(['a', 'b']);
    h.saver.change(['a', 'b', 'c']);
    expect(h.calls.map((c) => [c.revision, c.tags])).toEqual([[3, ['a']]]);
    h.calls[0].done.resolve(item(4, ['a']));
    await tick();
    expect(h.calls.map((c) => [c.revision, c.tags])).toEqual([
      [3, ['a']],
      [4, ['a', 'b', 'c']],
    ]);
    h.calls[1].done.resolve(item(5, ['a', 'b', 'c']));
    await run;
    expect(h.calls).toHaveLength(2);
    expect(h.settled).toEqual([{ latest: item(5, ['a', 'b', 'c']), error: null }]);
    expect(h.saver.saving).toBe(false);
  });

  it('a change after a run ends starts a new run with the newest revision', async () => {
    const h = harness(item(1));
    const first = h.saver.change(['x']);
    h.calls[0].done.resolve(item(2, ['x']));
    await first;
    const second = h.saver.change([]);
    expect(h.calls[1].revision).toBe(2);
    h.calls[1].done.resolve(item(3, []));
    await second;
    expect(h.settled).toHaveLength(2);
  });

  it('a conflict drops what was pending and reads the item again for its revision', async () => {
    const h = harness(item(1, ['old']));
    h.setFetched(item(7, ['theirs']));
    const run = h.saver.change(['mine']);
    h.saver.change(['mine', 'more']);
    h.calls[0].done.reject(new ApiError(409, 'Registro alterado.'));
    await run;
    expect(h.calls).toHaveLength(1);
    expect(h.fetches).toEqual(['i1']);
    expect(h.settled[0].latest).toEqual(item(7, ['theirs']));
    expect(h.settled[0].error).toMatchObject({ status: 409 });
    const next = h.saver.change(['theirs', 'mine']);
    expect(h.calls[1].revision).toBe(7);
    h.calls[1].done.resolve(item(8, ['mine', 'theirs']));
    await next;
  });

  it('another failure keeps the last saved copy and does not read again', async () => {
    const h = harness(item(2, ['a']));
    const run = h.saver.change(['a', 'b']);
    h.calls[0].done.reject(new ApiError(500, 'Falhou.'));
    await run;
    expect(h.fetches).toEqual([]);
    expect(h.settled[0].latest.tags).toEqual(['a']);
  });
});
