import { describe, expect, it } from 'vitest';
import type { Item } from '../items/api';
import { chooseFace, dayMarkAt, dayMeta, filterDay, type Day } from './day';

const item = (id: string, fields: Partial<Item> = {}): Item => ({
  id,
  type: 'action',
  title: id,
  status: 'open',
  ...fields,
});

const day = (fields: Partial<Day> = {}): Day => ({
  date: '2025-03-12',
  focus: [item('f1', { tags: ['casa'] })],
  due: [],
  follow_ups: [],
  meetings: [],
  goals: [],
  projects_attention: [],
  yesterday_focus: [],
  completed: [item('c1', { status: 'done' })],
  reviews: {},
  open_actions: 3,
  captures_pending: 0,
  ...fields,
});

const opened = { daily_open: { id: 'o', status: 'active' } };
const closed = { daily_open: { id: 'o', status: 'completed' }, daily_close: { id: 'c', status: 'completed' } };

describe('which face the Today page shows', () => {
  it.each([
    ['no opening yet', day(), false, 'all', false, 'start'],
    ['opening exists', day({ reviews: opened }), false, 'all', false, 'dashboard'],
    ['opening being shown, before the day reloads', day(), false, 'all', true, 'dashboard'],
    ['closing completed', day({ reviews: closed }), false, 'all', false, 'good-evening'],
    ['closing completed, opening shown again', day({ reviews: closed }), false, 'all', true, 'dashboard'],
    [
      'closing still open',
      day({ reviews: { ...opened, daily_close: { id: 'c', status: 'active' } } }),
      false,
      'all',
      false,
      'dashboard',
    ],
    ['closed day with a filter active', day({ reviews: closed }), true, 'all', false, 'dashboard'],
    ['no opening with a filter active', day(), true, 'all', false, 'dashboard'],
    ['situation closed', day({ reviews: closed }), true, 'closed', false, 'closed-only'],
    ['filter matching nothing', day({ focus: [], completed: [] }), true, 'all', false, 'no-match'],
    [
      'filter matching nothing on a closed day',
      day({ focus: [], completed: [], reviews: closed }),
      true,
      'closed',
      false,
      'no-match',
    ],
  ])('%s', (_name, subject, filtersActive, situation, openingShown, face) => {
    expect(chooseFace({ day: subject, filtersActive, situation, openingShown })).toBe(face);
  });

  it('cuts every list, projects by their item, to the filter', () => {
    const subject = day({
      due: [item('d1', { tags: ['casa'] }), item('d2')],
      projects_attention: [
        { item: item('p1', { type: 'project', tags: ['casa'] }), reasons: ['sem Next'] },
        { item: item('p2', { type: 'project' }), reasons: ['atrasado'] },
      ],
    });
    const cut = filterDay(subject, { completion: 'all', tags: ['casa'] }, 'UTC');
    expect(cut.focus.map((entry) => entry.id)).toEqual(['f1']);
    expect(cut.due.map((entry) => entry.id)).toEqual(['d1']);
    expect(cut.completed).toEqual([]);
    expect(cut.projects_attention.map((entry) => entry.item.id)).toEqual(['p1']);
    expect(subject.due).toHaveLength(2);
  });

  it('a day without the optional completed list still filters', () => {
    const subject = day({ completed: undefined, focus: [] });
    expect(
      chooseFace({
        day: filterDay(subject, { completion: 'open' }, 'UTC'),
        filtersActive: true,
        situation: 'open',
        openingShown: false,
      }),
    ).toBe('no-match');
  });
});

describe('page-bar meta', () => {
  it.each([
    [1, 1, 'pt-BR', '1 ação aberta, 1 captura'],
    [0, 0, 'pt-BR', '0 ações abertas, 0 capturas'],
    [2, 5, 'pt-BR', '2 ações abertas, 5 capturas'],
    [1, 2, 'en', '1 open action, 2 captures'],
    [12, 1, 'en', '12 open actions, 1 capture'],
  ])('%i actions and %i captures in %s', (actions, captures, locale, meta) => {
    expect(dayMeta(actions, captures, locale)).toBe(meta);
  });
});

describe('day/night mark', () => {
  const at = (iso: string) => Date.parse(iso);
  it.each([
    ['05:59 in São Paulo', 'America/Sao_Paulo', '2025-03-12T08:59:00Z', 'night-moon'],
    ['06:00 in São Paulo', 'America/Sao_Paulo', '2025-03-12T09:00:00Z', 'day-sun'],
    ['17:59 in São Paulo', 'America/Sao_Paulo', '2025-03-12T20:59:00Z', 'day-sun'],
    ['18:00 in São Paulo', 'America/Sao_Paulo', '2025-03-12T21:00:00Z', 'night-moon'],
    ['midnight in Tokyo', 'Asia/Tokyo', '2025-03-12T15:00:00Z', 'night-moon'],
    ['the same instant is noon in UTC', 'UTC', '2025-03-12T12:00:00Z', 'day-sun'],
    ['06:00 in Berlin just after the clocks go forward', 'Europe/Berlin', '2025-03-30T04:00:00Z', 'day-sun'],
    ['an unknown zone reads as the default zone', 'Not/AZone', '2025-03-12T19:30:00Z', 'day-sun'],
  ])('%s', (_name, zone, instant, mark) => {
    expect(dayMarkAt(zone, at(instant))).toBe(mark);
  });
});
