// The day record and the rules the Today page draws from it: which face shows, the bar's
// meta line and the day/night mark.
import { DEFAULT_TIMEZONE, translate } from '../i18n/translate';
import type { Item } from '../items/api';
import { matchesFilters, type FilterParams } from '../lists/filters';

export interface DayReview {
  id: string;
  status: string;
  content?: string | null;
  completed_at?: string | null;
}

export interface Day {
  date: string;
  focus: Item[];
  due: Item[];
  follow_ups: Item[];
  meetings: Item[];
  goals: Item[];
  projects_attention: { item: Item; reasons: string[] }[];
  yesterday_focus: Item[];
  completed?: Item[] | null;
  reviews?: { daily_open?: DayReview | null; daily_close?: DayReview | null } | null;
  open_actions: number;
  captures_pending: number;
}

export const TODAY_TYPES = 'action,waiting,project,goal,meeting,agenda,capture,someday';

const LISTS = ['focus', 'due', 'follow_ups', 'meetings', 'goals', 'yesterday_focus', 'completed'] as const;

/** The day with each list cut to the filter, as the page shows it. */
export function filterDay(day: Day, params: Partial<FilterParams>, timeZone: string): Day {
  const keep = (item: Item) => matchesFilters(item, params, timeZone);
  const next: Day = { ...day };
  for (const key of LISTS) next[key] = (day[key] ?? []).filter(keep);
  next.projects_attention = (day.projects_attention ?? []).filter((entry) => keep(entry.item));
  return next;
}

export function dayIsEmpty(day: Day): boolean {
  return LISTS.every((key) => (day[key] ?? []).length === 0) && (day.projects_attention ?? []).length === 0;
}

export type Face = 'no-match' | 'closed-only' | 'start' | 'good-evening' | 'dashboard';

export function chooseFace({
  day,
  filtersActive,
  situation,
  openingShown,
}: {
  day: Day;
  filtersActive: boolean;
  situation: string;
  openingShown: boolean;
}): Face {
  if (filtersActive && dayIsEmpty(day)) return 'no-match';
  if (situation === 'closed') return 'closed-only';
  const reviews = day.reviews ?? {};
  if (!reviews.daily_open && !openingShown && !filtersActive) return 'start';
  if (reviews.daily_close?.status === 'completed' && !openingShown && !filtersActive) return 'good-evening';
  return 'dashboard';
}

export function dayMeta(openActions: number, captures: number, locale: string): string {
  const actions =
    openActions === 1 ? translate('1 ação aberta', locale) : translate('{0} ações abertas', locale, openActions);
  const pending = captures === 1 ? translate('1 captura', locale) : translate('{0} capturas', locale, captures);
  return `${actions}, ${pending}`;
}

/** Hour (0–23) on the wall clock of the zone. */
export function hourIn(timeZone: string, now: number = Date.now()): number {
  const format = (zone: string) =>
    new Intl.DateTimeFormat('en-GB', { hour: '2-digit', hourCycle: 'h23', timeZone: zone }).format(now);
  let text: string;
  try {
    text = format(timeZone);
  } catch {
    text = format(DEFAULT_TIMEZONE);
  }
  return Number(text) % 24;
}

export type DayMark = 'day-sun' | 'night-moon';

export function dayMarkAt(timeZone: string, now: number = Date.now()): DayMark {
  const hour = hourIn(timeZone, now);
  return hour >= 6 && hour < 18 ? 'day-sun' : 'night-moon';
}
