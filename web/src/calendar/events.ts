// Calendar events as the pages show them: which days they fall on, their order, their
// time in the user's zone and who else is in them.
import { dayOf } from '../items/dates';
import { translate } from '../i18n/translate';

export interface CalendarAttendee {
  name?: string | null;
  email?: string | null;
  self?: boolean | null;
  resource?: boolean | null;
  declined?: boolean | null;
}

export interface CalendarEvent {
  id: string;
  title?: string | null;
  calendar_id?: string | null;
  description?: string | null;
  url?: string | null;
  conference_url?: string | null;
  starts_at?: string | null;
  ends_at?: string | null;
  start_date?: string | null;
  end_date?: string | null;
  series_id?: string | null;
  ical_uid?: string | null;
  original_start?: string | null;
  attendees?: CalendarAttendee[] | null;
}

// The service's marker for an event without a title.
export const UNTITLED_MARKER = '(sem título)';

export function eventTitle(event: Pick<CalendarEvent, 'title'>, locale: string): string {
  const title = event.title?.trim();
  return !title || title === UNTITLED_MARKER ? translate('Sem título', locale) : title;
}

export const isAllDay = (event: CalendarEvent) => Boolean(event.start_date) && !event.starts_at;

function previousDay(date: string): string {
  const ms = Date.parse(`${date}T12:00:00Z`) - 86_400_000;
  return new Date(ms).toISOString().slice(0, 10);
}

/** First and last day an event covers; an all-day end date and a timed end are exclusive. */
export function eventDays(event: CalendarEvent, timeZone: string): { first: string; last: string } | null {
  if (isAllDay(event)) {
    const first = event.start_date as string;
    const last = event.end_date && event.end_date > first ? previousDay(event.end_date) : first;
    return { first, last };
  }
  const first = dayOf(event.starts_at, timeZone);
  if (!first) return null;
  const endMs = event.ends_at ? Date.parse(event.ends_at) : NaN;
  const last = Number.isNaN(endMs) ? first : (dayOf(new Date(endMs - 1).toISOString(), timeZone) ?? first);
  return { first, last: last < first ? first : last };
}

/** One entry per occurrence: two calendars carrying the same occurrence show it once. */
export function uniqueOccurrences(events: CalendarEvent[]): CalendarEvent[] {
  const seen = new Set<string>();
  return events.filter((event) => {
    const key = JSON.stringify([
      event.ical_uid || event.id,
      event.original_start || event.starts_at || event.start_date,
    ]);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** The day's events: all-day first in the order received, then timed by start, then end. */
export function eventsOnDay(events: CalendarEvent[], date: string, timeZone: string): CalendarEvent[] {
  const on = events.filter((event) => {
    const days = eventDays(event, timeZone);
    return days !== null && days.first <= date && days.last >= date;
  });
  const allDay = on.filter(isAllDay);
  const timed = on
    .filter((event) => !isAllDay(event))
    .sort(
      (a, b) =>
        Date.parse(a.starts_at ?? '') - Date.parse(b.starts_at ?? '') ||
        Date.parse(a.ends_at ?? '') - Date.parse(b.ends_at ?? ''),
    );
  return [...allDay, ...timed];
}

export function timeOfDay(timestamp: string, timeZone: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, {
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    timeZone,
  }).format(Date.parse(timestamp));
}

/** "All day", or the start and end times in the user's zone. */
export function eventTimes(
  event: CalendarEvent,
  timeZone: string,
  locale: string,
): { allDay: true; label: string } | { allDay: false; start: string; end: string | null } {
  if (isAllDay(event) || !event.starts_at) return { allDay: true, label: translate('Dia inteiro', locale) };
  return {
    allDay: false,
    start: timeOfDay(event.starts_at, timeZone, locale),
    end: event.ends_at ? timeOfDay(event.ends_at, timeZone, locale) : null,
  };
}

/** Timed events shown on a past day, or today's that have ended; all-day events never are. */
export function isPastEvent(event: CalendarEvent, shownDay: string, today: string, now: number): boolean {
  if (isAllDay(event) || !event.starts_at) return false;
  if (shownDay < today) return true;
  return shownDay === today && Date.parse(event.ends_at ?? event.starts_at) <= now;
}

/** Other people attending: not the user, not a room, not declined; two names and "+N". */
export function attendeeSummary(attendees: CalendarAttendee[] | null | undefined): string {
  const names = (attendees ?? [])
    .filter((attendee) => !attendee.self && !attendee.resource && !attendee.declined)
    .map((attendee) => attendee.name || attendee.email || '')
    .filter(Boolean);
  if (names.length <= 2) return names.join(', ');
  return `${names.slice(0, 2).join(', ')} +${names.length - 2}`;
}

/** The first timed event of today still running or to come, for the "now" line. */
export function nowEventId(events: CalendarEvent[], now: number): string | null {
  const next = events.find((event) => !isAllDay(event) && event.ends_at && Date.parse(event.ends_at) > now);
  return next ? next.id : null;
}
