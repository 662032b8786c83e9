// The time-zone picker's list and its search.
import { TIME_ZONES } from './timezones';

const byCodePoint = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The known zones plus the account's own when it is not among them, once each, sorted. */
export function zoneOptions(current: string): string[] {
  const zones = new Set(TIME_ZONES);
  if (current) zones.add(current);
  return [...zones].sort(byCodePoint);
}

/** "sao paulo", "Sao_Paulo" and "  SAO   paulo " all read as "sao paulo". */
export function normalizeZoneSearch(search: string): string {
  return search
    .trim()
    .toLowerCase()
    .replace(/[\s_]+/g, ' ');
}

export function matchZones(zones: readonly string[], search: string): string[] {
  const needle = normalizeZoneSearch(search);
  if (!needle) return [...zones];
  return zones.filter((zone) => zone.toLowerCase().replace(/_/g, ' ').includes(needle));
}

/** True when the platform's date formatting accepts the name as a time zone. */
export function isKnownTimeZone(zone: string): boolean {
  if (!zone) return false;
  try {
    new Intl.DateTimeFormat('en', { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}
