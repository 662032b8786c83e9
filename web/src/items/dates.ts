// Calendar-date arithmetic shared by every page. A date is "YYYY-MM-DD" naming a day in
// the user's time zone; such texts compare correctly as strings, so no Date objects leak out.
import { DEFAULT_TIMEZONE, translate } from '../i18n/translate';

const DAY_MS = 86_400_000;
const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

export type Result<T> = { ok: true; value: T } | { ok: false; error: string };

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

function utcMs(date: string): number {
  return Date.parse(`${date}T00:00:00Z`);
}

function fromUtcMs(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

export function isIsoDate(value: unknown): value is string {
  if (typeof value !== 'string' || !ISO_DATE.test(value)) return false;
  const ms = utcMs(value);
  return !Number.isNaN(ms) && fromUtcMs(ms) === value;
}

// A zone the platform does not know falls back to the default instead of breaking the page.
function zoneOrDefault(timeZone: string | null | undefined): string {
  if (!timeZone) return DEFAULT_TIMEZONE;
  try {
    new Intl.DateTimeFormat('en-US', { timeZone });
    return timeZone;
  } catch {
    return DEFAULT_TIMEZONE;
  }
}

interface WallClock {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

const wallFormatters = new Map<string, Intl.DateTimeFormat>();

function wallClock(instant: number, timeZone: string): WallClock {
  let formatter = wallFormatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    wallFormatters.set(timeZone, formatter);
  }
  const parts: Record<string, number> = {};
  for (const part of formatter.formatToParts(instant)) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  return {
    year: parts.year,
    month: parts.month,
    day: parts.day,
    hour: parts.hour === 24 ? 0 : parts.hour,
    minute: parts.minute,
    second: parts.second,
  };
}

export function todayIn(timeZone: string = DEFAULT_TIMEZONE, instant: Date | number = Date.now()): string {
  const clock = wallClock(typeof instant === 'number' ? instant : instant.getTime(), zoneOrDefault(timeZone));
  return `${pad(clock.year, 4)}-${pad(clock.month)}-${pad(clock.day)}`;
}

/**
 * The calendar day a stored value falls on in the zone: a date stays as it is, a
 * timestamp becomes its date in the zone. Lists and the service agree on this rule.
 */
export function dayOf(value: unknown, timeZone: string): string | null {
  if (typeof value !== 'string' || !value) return null;
  if (!value.includes('T')) return isIsoDate(value.slice(0, 10)) ? value.slice(0, 10) : null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : todayIn(timeZone, ms);
}

export function addDays(date: string, days: number): string {
  return fromUtcMs(utcMs(date) + Math.trunc(days) * DAY_MS);
}

export function addMonths(date: string, months: number): string {
  const [year, month, day] = date.split('-').map(Number);
  const index = year * 12 + (month - 1) + Math.trunc(months);
  const targetYear = Math.floor(index / 12);
  const targetMonth = index - targetYear * 12;
  const lastDay = new Date(Date.UTC(targetYear, targetMonth + 1, 0)).getUTCDate();
  return `${pad(targetYear, 4)}-${pad(targetMonth + 1)}-${pad(Math.min(day, lastDay))}`;
}

/** Whole days from b to a (a minus b). */
export function daysBetween(a: string, b: string): number {
  return Math.round((utcMs(a) - utcMs(b)) / DAY_MS);
}

// Formatting at noon UTC keeps the day where it is whatever zone the platform uses.
function atNoon(date: string): Date {
  return new Date(`${date}T12:00:00Z`);
}

export function formatDayLong(date: string, locale: string): string {
  if (!isIsoDate(date)) return date;
  return new Intl.DateTimeFormat(locale, { weekday: 'short', month: 'long', day: 'numeric', timeZone: 'UTC' }).format(
    atNoon(date),
  );
}

export function formatDayShort(date: string, locale: string): string {
  if (!isIsoDate(date)) return date;
  return new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', timeZone: 'UTC' }).format(atNoon(date));
}

export function formatDateTime(timestamp: string, timeZone: string, locale: string): string {
  const ms = Date.parse(timestamp);
  if (Number.isNaN(ms)) return timestamp;
  return new Intl.DateTimeFormat(locale, {
    day: '2-digit',
    month: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    timeZone: zoneOrDefault(timeZone),
  }).format(ms);
}

export function relativeDayLabel(date: string | null | undefined, today: string, locale: string): string | null {
  if (!date || !isIsoDate(date)) return date ? date : null;
  const days = daysBetween(date, today);
  if (days === 0) return translate('hoje', locale);
  if (days === 1) return translate('amanhã', locale);
  if (days === -1) return translate('ontem', locale);
  if (days < -1) return translate('atrasado {0}d', locale, -days);
  if (days <= 7) return translate('em {0}d', locale, days);
  return formatDayShort(date, locale);
}

export const INVALID_DATE_TIME = 'Invalid date or time.';
export const SKIPPED_LOCAL_TIME = 'This local time does not exist in the selected time zone.';

export function localDateTimeToUtc(date: string, time: string, timeZone: string): Result<string> {
  const match = /^([01]\d|2[0-3]):([0-5]\d)$/.exec(time);
  if (!isIsoDate(date) || !match) return { ok: false, error: INVALID_DATE_TIME };
  const zone = zoneOrDefault(timeZone);
  const target = utcMs(date) + Number(match[1]) * 3_600_000 + Number(match[2]) * 60_000;
  let guess = target;
  for (let attempt = 0; attempt < 4; attempt += 1) {
    const c = wallClock(guess, zone);
    const reading = Date.UTC(c.year, c.month - 1, c.day, c.hour, c.minute, c.second);
    if (reading === target) return { ok: true, value: new Date(guess).toISOString() };
    guess += target - reading;
  }
  return { ok: false, error: SKIPPED_LOCAL_TIME };
}

const FIXED_WORDS: Record<string, (today: string) => string> = {
  hoje: (t) => t,
  today: (t) => t,
  amanha: (t) => addDays(t, 1),
  tomorrow: (t) => addDays(t, 1),
  'depois de amanha': (t) => addDays(t, 2),
  'day after tomorrow': (t) => addDays(t, 2),
  'the day after tomorrow': (t) => addDays(t, 2),
  ontem: (t) => addDays(t, -1),
  yesterday: (t) => addDays(t, -1),
  'semana que vem': (t) => addDays(t, 7),
  'proxima semana': (t) => addDays(t, 7),
  'next week': (t) => addDays(t, 7),
  'mes que vem': (t) => addMonths(t, 1),
  'proximo mes': (t) => addMonths(t, 1),
  'next month': (t) => addMonths(t, 1),
};

const WEEKDAYS: Record<string, number> = {
  sunday: 0,
  sun: 0,
  domingo: 0,
  monday: 1,
  mon: 1,
  segunda: 1,
  'segunda-feira': 1,
  tuesday: 2,
  tue: 2,
  terca: 2,
  'terca-feira': 2,
  wednesday: 3,
  wed: 3,
  quarta: 3,
  'quarta-feira': 3,
  thursday: 4,
  thu: 4,
  quinta: 4,
  'quinta-feira': 4,
  friday: 5,
  fri: 5,
  sexta: 5,
  'sexta-feira': 5,
  saturday: 6,
  sat: 6,
  sabado: 6,
};

const IN_N_UNITS = /^(?:em|daqui +a|in) +(\d{1,3}) +(dia|dias|day|days|semana|semanas|week|weeks)$/;
const SLASH_DATE = /^(\d{1,2})\/(\d{1,2})(?:\/(\d{2,4}))?$/;

function normalizeDateText(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .trim()
    .replace(/[.!?]+$/, '')
    .trim();
}

export function parseNaturalDate(text: string, today: string, locale: string): string | null {
  const input = normalizeDateText(text);
  if (!input) return null;
  if (isIsoDate(input)) return input;

  const fixed = FIXED_WORDS[input];
  if (fixed) return fixed(today);

  const inUnits = IN_N_UNITS.exec(input);
  if (inUnits) {
    const count = Number(inUnits[1]);
    return addDays(today, /^(semana|week)/.test(inUnits[2]) ? count * 7 : count);
  }

  const slash = SLASH_DATE.exec(input);
  if (slash) {
    const [first, second] = [Number(slash[1]), Number(slash[2])];
    const [month, day] = locale === 'pt-BR' ? [second, first] : [first, second];
    let year = slash[3] === undefined ? Number(today.slice(0, 4)) : Number(slash[3]);
    if (year < 100) year += 2000;
    let result = `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
    if (slash[3] === undefined && isIsoDate(result) && result < today) {
      result = `${pad(year + 1, 4)}-${pad(month)}-${pad(day)}`;
    }
    return isIsoDate(result) ? result : null;
  }

  const weekday = WEEKDAYS[input];
  if (weekday !== undefined) {
    const todayWeekday = atNoon(today).getUTCDay();
    const ahead = (weekday - todayWeekday + 7) % 7 || 7;
    return addDays(today, ahead);
  }
  return null;
}
