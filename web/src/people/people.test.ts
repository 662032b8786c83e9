import { describe, expect, it } from 'vitest';
import type { Item } from '../items/api';
import { agendaBody, meetingBody, mergeCommitments, noteBody, personMetaParts, type MeetingDraft } from './people';

const item = (id: string): Item => ({ id, type: 'action', title: id, status: 'active' });

describe('person card meta', () => {
  it.each([
    [{}, 'open', 'en', []],
    [{ waiting_count: 1, agenda_count: 1 }, 'active', 'en', ['1 waiting item', '1 agenda item']],
    [{ waiting_count: 3, agenda_count: 0 }, 'active', 'pt-BR', ['3 esperas']],
    [{ agenda_count: 2 }, 'archived', 'en', ['2 agenda items', 'archived']],
    [{ waiting_count: null }, 'archived', 'pt-BR', ['arquivada']],
  ])('%j with status %s in %s', (counts, status, locale, expected) => {
    expect(personMetaParts({ ...item('p'), type: 'person', status, ...counts }, locale)).toEqual(expected);
  });
});

describe('commitments', () => {
  it('lists an item both requested by and delivered to the person once, requester order first', () => {
    const merged = mergeCommitments([item('a'), item('b')], [item('b'), item('c')]);
    expect(merged.map((entry) => entry.id)).toEqual(['a', 'b', 'c']);
    expect(mergeCommitments(null, undefined)).toEqual([]);
  });
});

describe('agenda and note bodies', () => {
  it('link the person as involved and refuse blank input', () => {
    expect(agendaBody('p1', '   ')).toBeNull();
    expect(agendaBody('p1', ' Budget ')).toEqual({
      type: 'agenda',
      title: 'Budget',
      people: [{ id: 'p1', role: 'involved' }],
    });
    expect(noteBody('p1', ' ', ' ')).toBeNull();
  });

  it('titles an untitled note with the first 80 characters of its text and keeps the whole text', () => {
    const text = 'x'.repeat(120) + 'y'.repeat(80);
    const body = noteBody('p1', '  ', `  ${text}  `);
    expect(body?.title).toBe('x'.repeat(80));
    expect(body?.content).toBe(text);
    expect(noteBody('p1', ' Title ', '')?.title).toBe('Title');
  });
});

describe('meeting body', () => {
  const draft: MeetingDraft = {
    title: ' Sync with Ana ',
    date: '2026-03-10',
    time: '',
    notes: ' - decision ',
    source: ' https://example.com/rec ',
    participants: ['p1', 'p2'],
    tags: ['work'],
  };
  const zone = 'America/Sao_Paulo';
  const noon = Date.parse('2026-03-10T15:00:00Z');

  it('places a meeting without a time at noon in the user zone, done once that time has come', () => {
    const afternoon = meetingBody(draft, zone, noon + 1);
    const morning = meetingBody(draft, zone, noon - 1);
    expect(afternoon).toEqual({
      ok: true,
      value: {
        past: true,
        body: {
          type: 'meeting',
          title: 'Sync with Ana',
          content: '- decision',
          status: 'done',
          happens_at: '2026-03-10T15:00:00.000Z',
          completed_at: '2026-03-10T15:00:00.000Z',
          source_url: 'https://example.com/rec',
          people: [
            { id: 'p1', role: 'involved' },
            { id: 'p2', role: 'involved' },
          ],
          tags: ['work'],
        },
      },
    });
    const exactly = meetingBody(draft, zone, noon);
    expect(exactly.ok && exactly.value.past).toBe(true);
    expect(morning.ok && morning.value.body).toMatchObject({ status: 'scheduled', completed_at: null });
  });

  it('reads the chosen time in the user zone', () => {
    const result = meetingBody({ ...draft, time: '09:30' }, 'Europe/Lisbon', 0);
    expect(result.ok && result.value.body.happens_at).toBe('2026-03-10T09:30:00.000Z');
  });

  it.each([
    [{ title: '  ' }, 'Informe título e data para registrar a reunião.'],
    [{ date: null }, 'Informe título e data para registrar a reunião.'],
    // 2026-03-29 01:30 does not exist in Lisbon (clocks jump from 01:00 to 02:00).
    [{ date: '2026-03-29', time: '01:30' }, 'This local time does not exist in the selected time zone.'],
  ])('refuses %j', (change, error) => {
    expect(meetingBody({ ...draft, ...change }, 'Europe/Lisbon', 0)).toEqual({ ok: false, error });
  });
});
