import { describe, expect, it } from 'vitest';
import {
  attendeeSummary,
  eventDays,
  eventsOnDay,
  eventTimes,
  eventTitle,
  isPastEvent,
  nowEventId,
  uniqueOccurrences,
  type CalendarEvent,
} from './events';

const timed = (id: string, starts_at: string, ends_at: string, extra: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id,
  starts_at,
  ends_at,
  ...extra,
});

describe('days an event falls on', () => {
  it.each([
    // All-day ends are exclusive.
    [{ id: 'a', start_date: '2025-05-10', end_date: '2025-05-12' }, 'UTC', { first: '2025-05-10', last: '2025-05-11' }],
    [{ id: 'b', start_date: '2025-05-10', end_date: '2025-05-11' }, 'UTC', { first: '2025-05-10', last: '2025-05-10' }],
    // Ending exactly at local midnight stays on its own day.
    [timed('c', '2025-05-10T22:00:00Z', '2025-05-11T00:00:00Z'), 'UTC', { first: '2025-05-10', last: '2025-05-10' }],
    // The same instant is another day in another zone.
    [
      timed('d', '2025-05-11T01:00:00Z', '2025-05-11T02:00:00Z'),
      'America/Sao_Paulo',
      { first: '2025-05-10', last: '2025-05-10' },
    ],
    [
      timed('e', '2025-05-10T23:00:00Z', '2025-05-11T03:00:00Z'),
      'Asia/Tokyo',
      { first: '2025-05-11', last: '2025-05-11' },
    ],
    [timed('f', '2025-05-10T20:00:00Z', '2025-05-11T10:00:00Z'), 'UTC', { first: '2025-05-10', last: '2025-05-11' }],
  ])('%j in %s', (event, zone, days) => {
    expect(eventDays(event as CalendarEvent, zone)).toEqual(days);
  });

  it('puts all-day events first in the order received, then timed ones by start and end', () => {
    const events = [
      timed('late', '2025-05-10T15:00:00Z', '2025-05-10T16:00:00Z'),
      { id: 'all-2', start_date: '2025-05-09', end_date: '2025-05-11' },
      timed('early-long', '2025-05-10T09:00:00Z', '2025-05-10T11:00:00Z'),
      timed('early-short', '2025-05-10T09:00:00Z', '2025-05-10T10:00:00Z'),
      { id: 'all-1', start_date: '2025-05-10', end_date: '2025-05-11' },
      { id: 'gone', start_date: '2025-05-09', end_date: '2025-05-10' },
    ];
    expect(eventsOnDay(events, '2025-05-10', 'UTC').map((event) => event.id)).toEqual([
      'all-2',
      'all-1',
      'early-short',
      'early-long',
      'late',
    ]);
  });

  it('shows one occurrence carried by two calendars once, the first received', () => {
    const copy = { ical_uid: 'u1', original_start: '2025-05-10T09:00:00Z' };
    const events = [
      timed('from-work', '2025-05-10T09:00:00Z', '2025-05-10T10:00:00Z', { ...copy, calendar_id: 'work' }),
      timed('from-team', '2025-05-10T09:00:00Z', '2025-05-10T10:00:00Z', { ...copy, calendar_id: 'team' }),
      timed('next-week', '2025-05-17T09:00:00Z', '2025-05-17T10:00:00Z', {
        ical_uid: 'u1',
        original_start: '2025-05-17T09:00:00Z',
      }),
    ];
    expect(uniqueOccurrences(events).map((event) => event.id)).toEqual(['from-work', 'next-week']);
  });
});

describe('event times', () => {
  const event = timed('t', '2025-05-10T13:05:00Z', '2025-05-10T14:30:00Z');

  it.each([
    ['America/Sao_Paulo', 'en', '10:05', '11:30'],
    ['Europe/Lisbon', 'pt-BR', '14:05', '15:30'],
    ['Asia/Kolkata', 'en', '18:35', '20:00'],
  ])('in %s (%s)', (zone, locale, start, end) => {
    expect(eventTimes(event, zone, locale)).toEqual({ allDay: false, start, end });
  });

  it('names all-day events in the reader language', () => {
    const allDay = { id: 'a', start_date: '2025-05-10', end_date: '2025-05-11' };
    expect(eventTimes(allDay, 'UTC', 'en')).toEqual({ allDay: true, label: 'All day' });
    expect(eventTimes(allDay, 'UTC', 'pt-BR')).toEqual({ allDay: true, label: 'Dia inteiro' });
  });

  it('marks past timed events and never all-day ones', () => {
    const now = Date.parse('2025-05-10T14:30:00Z');
    expect(isPastEvent(event, '2025-05-10', '2025-05-10', now)).toBe(true); // ended exactly now
    expect(isPastEvent(event, '2025-05-10', '2025-05-10', now - 1)).toBe(false);
    expect(isPastEvent(event, '2025-05-09', '2025-05-10', 0)).toBe(true);
    expect(
      isPastEvent({ id: 'a', start_date: '2025-05-01', end_date: '2025-05-02' }, '2025-05-01', '2025-05-10', now),
    ).toBe(false);
  });

  it('points the now line at the first timed event not yet over', () => {
    const day = [
      { id: 'all', start_date: '2025-05-10', end_date: '2025-05-11' },
      timed('done', '2025-05-10T09:00:00Z', '2025-05-10T10:00:00Z'),
      timed('running', '2025-05-10T10:00:00Z', '2025-05-10T12:00:00Z'),
      timed('later', '2025-05-10T15:00:00Z', '2025-05-10T16:00:00Z'),
    ];
    expect(nowEventId(day, Date.parse('2025-05-10T10:00:00Z'))).toBe('running');
    expect(nowEventId(day, Date.parse('2025-05-10T20:00:00Z'))).toBeNull();
  });

  it('shows the untitled marker in the reader language', () => {
    expect(eventTitle({ title: '(sem título)' }, 'en')).toBe('Untitled');
    expect(eventTitle({ title: null }, 'pt-BR')).toBe('Sem título');
    expect(eventTitle({ title: 'Standup' }, 'en')).toBe('Standup');
  });
});

describe('attendee summary', () => {
  it.each([
    [[{ name: 'Me', self: true }, { name: 'Ana' }], 'Ana'],
    [
      [{ name: 'Ana' }, { name: 'Room 1', resource: true }, { name: 'Bia', declined: true }, { name: 'Caio' }],
      'Ana, Caio',
    ],
    [[{ name: 'Me', self: true }, { name: 'Ana' }, { name: 'Bia' }, { name: 'Caio' }, { name: 'Dora' }], 'Ana, Bia +2'],
    [[], ''],
  ])('%j', (attendees, summary) => {
    expect(attendeeSummary(attendees)).toBe(summary);
  });
});
