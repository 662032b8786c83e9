// The calendar window (today −90 to +180 days, in the user's zone) and the month grid.
import { addDays, addMonths } from '../items/dates';

export const WINDOW_PAST_DAYS = 90;
export const WINDOW_FUTURE_DAYS = 180;

export interface DateWindow {
  first: string;
  last: string;
}

export function calendarWindow(today: string): DateWindow {
  return { first: addDays(today, -WINDOW_PAST_DAYS), last: addDays(today, WINDOW_FUTURE_DAYS) };
}

export function clampToWindow(date: string, window: DateWindow): string {
  if (date < window.first) return window.first;
  if (date > window.last) return window.last;
  return date;
}

export function monthOf(date: string): { first: string; last: string } {
  const first = `${date.slice(0, 7)}-01`;
  return { first, last: addDays(addMonths(first, 1), -1) };
}

/** A month away, on the same day of the month (or the month's last), kept inside the window. */
export function moveMonth(selected: string, months: number, window: DateWindow): string {
  return clampToWindow(addMonths(selected, months), window);
}

export function canMove(shown: string, direction: -1 | 1, window: DateWindow): boolean {
  const month = monthOf(shown);
  return direction < 0 ? addDays(month.first, -1) >= window.first : addDays(month.last, 1) <= window.last;
}

/** The grid of a month, Monday first: null for the blank cells before and after its days. */
export function monthCells(shown: string): (string | null)[] {
  const { first, last } = monthOf(shown);
  const weekday = new Date(`${first}T12:00:00Z`).getUTCDay();
  const cells: (string | null)[] = Array.from({ length: (weekday + 6) % 7 }, () => null);
  for (let day = first; day <= last; day = addDays(day, 1)) cells.push(day);
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

/** Narrow weekday names, Monday first, in the reader's language. */
export function weekdayInitials(locale: string): string[] {
  const format = new Intl.DateTimeFormat(locale, { weekday: 'narrow', timeZone: 'UTC' });
  // 2024-01-01 was a Monday.
  return Array.from({ length: 7 }, (_, index) => format.format(new Date(Date.UTC(2024, 0, 1 + index, 12))));
}

export function monthTitle(shown: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(
    new Date(`${monthOf(shown).first}T12:00:00Z`),
  );
}

export function longDate(date: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, { weekday: 'long', day: 'numeric', month: 'long', timeZone: 'UTC' }).format(
    new Date(`${date}T12:00:00Z`),
  );
}
