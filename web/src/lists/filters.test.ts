import { describe, expect, it } from 'vitest';
import { itemQueryString, type Item } from '../items/api';
import {
  activeFilterCount,
  filterParams,
  matchesFilters,
  offeredDateFields,
  readFilters,
  withKey,
  withoutFilters,
  type Situation,
} from './filters';

const state = (query: string, fallback: Situation) => readFilters(new URLSearchParams(query), fallback);

describe('filter count', () => {
  it.each([
    ['', 'all', 0],
    ['situation=open', 'all', 1],
    ['situation=open', 'open', 0],
    ['situation=bogus', 'open', 0],
    ['tag=a&tag=b&tag=a', 'open', 2],
    ['date_field=due_date', 'open', 0],
    ['date_from=2025-01-01', 'open', 1],
    ['date_from=2025-01-01&date_to=2025-02-01&situation=closed&tag=x', 'open', 3],
  ] as const)('%j on a page defaulting to %s counts %i', (query, fallback, count) =>
    expect(activeFilterCount(state(query, fallback), fallback)).toBe(count),
  );
});

describe('request parameters', () => {
  it.each([
    ['', 'open', '?completion=open&date_field=created_at'],
    ['date_field=due_date', 'open', '?completion=open&date_field=due_date'],
    ['date_field=nonsense', 'all', '?completion=all&date_field=created_at'],
    ['tag=casa&tag=trabalho', 'open', '?completion=open&date_field=created_at&tags=%5B%22casa%22%2C%22trabalho%22%5D'],
    ['situation=closed&date_to=2025-03-01', 'open', '?completion=closed&date_field=created_at&date_to=2025-03-01'],
  ] as const)('%j → %s', (query, fallback, expected) =>
    expect(itemQueryString(filterParams(state(query, fallback)))).toBe(expected),
  );

  it('replaces one key and resets all filter keys, keeping others', () => {
    const search = new URLSearchParams('tag=a&tag=b&situation=open&keep=1');
    expect(withKey(search, 'tag', ['c', '']).toString()).toBe('situation=open&keep=1&tag=c');
    expect(withoutFilters(new URLSearchParams('tag=a&date_from=x&date_field=due_date&keep=1')).toString()).toBe(
      'keep=1',
    );
  });

  it('offers date fields that fit the page types, and the chosen one', () => {
    const fields = (types: string | null, chosen = 'created_at') =>
      offeredDateFields(types, chosen).map((entry) => entry.field);
    expect(fields('action')).toEqual(['created_at', 'updated_at', 'completed_at', 'due_date', 'focus_date']);
    expect(fields('reference,note')).toEqual(['created_at', 'updated_at', 'completed_at']);
    expect(fields('reference,note', 'happens_at')).toContain('happens_at');
    expect(fields(null)).toHaveLength(8);
  });
});

describe('matchesFilters', () => {
  const item = (fields: Partial<Item>): Item => ({ id: '1', type: 'action', title: 't', status: 'open', ...fields });

  it.each([
    [{ status: 'done' }, { completion: 'open' }, true, false],
    [{ status: 'dropped' }, { completion: 'open' }, true, true],
    [{ status: 'open' }, { completion: 'closed' }, true, false],
    [{ tags: ['a'] }, { tags: ['b', 'a'] }, true, true],
    [{ tags: [] }, { tags: ['a'] }, true, false],
    [
      { due_date: '2025-03-01' },
      { date_field: 'due_date', date_from: '2025-03-01', date_to: '2025-03-01' },
      true,
      true,
    ],
    [{}, { date_field: 'due_date', date_from: '2025-03-01' }, true, false],
    [{ due_date: '2025-02-28' }, { date_field: 'due_date', date_from: '2025-03-01' }, true, false],
  ] as const)('%j with %j', (fields, params, _unused, expected) =>
    expect(matchesFilters(item(fields as Partial<Item>), params as never, 'America/Sao_Paulo')).toBe(expected),
  );

  // 2025-06-01T23:30Z is 1 June in São Paulo but 2 June in Berlin and Tokyo: the day
  // follows the account's zone, not a fixed one.
  it.each([
    ['America/Sao_Paulo', '2025-06-01', true],
    ['America/Sao_Paulo', '2025-06-02', false],
    ['Europe/Berlin', '2025-06-02', true],
    ['Europe/Berlin', '2025-06-01', false],
    ['Asia/Tokyo', '2025-06-02', true],
  ])('a late-evening timestamp in %s falls on %s: %s', (zone, day, expected) => {
    const created = item({ created_at: '2025-06-01T23:30:00Z' });
    expect(matchesFilters(created, { date_field: 'created_at', date_from: day, date_to: day }, zone)).toBe(expected);
  });
});
