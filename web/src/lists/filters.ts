// The list filter kept in the page address, and the same filter applied in the client.
import type { Item, ItemQuery } from '../items/api';
import { dayOf } from '../items/dates';
import { isClosedStatus } from '../items/vocabulary';

export type Situation = 'all' | 'open' | 'closed';
const SITUATIONS: readonly Situation[] = ['all', 'open', 'closed'];

export const DATE_FIELDS: { field: string; label: string; types: string[] | null }[] = [
  { field: 'created_at', label: 'Criação', types: null },
  { field: 'updated_at', label: 'Última alteração', types: null },
  { field: 'completed_at', label: 'Conclusão', types: null },
  { field: 'due_date', label: 'Prazo', types: ['action', 'project', 'goal', 'waiting'] },
  { field: 'follow_up_date', label: 'Follow-up', types: ['waiting'] },
  { field: 'review_date', label: 'Rever em', types: ['someday', 'waiting', 'project', 'goal'] },
  { field: 'focus_date', label: 'Foco', types: ['action'] },
  { field: 'happens_at', label: 'Reunião', types: ['meeting', 'agenda'] },
];
const DATE_FIELD_NAMES = new Set(DATE_FIELDS.map((entry) => entry.field));
export const DEFAULT_DATE_FIELD = 'created_at';

export interface FilterState {
  situation: Situation;
  tags: string[];
  dateField: string;
  dateFrom: string | null;
  dateTo: string | null;
}

export interface FilterParams {
  completion: Situation;
  tags: string[] | null;
  date_field: string;
  date_from?: string;
  date_to?: string;
}

export function readFilters(search: URLSearchParams, defaultSituation: Situation): FilterState {
  const situation = search.get('situation') as Situation | null;
  const field = search.get('date_field');
  return {
    situation: situation && SITUATIONS.includes(situation) ? situation : defaultSituation,
    tags: [...new Set(search.getAll('tag').filter((tag) => tag !== ''))],
    dateField: field && DATE_FIELD_NAMES.has(field) ? field : DEFAULT_DATE_FIELD,
    dateFrom: search.get('date_from') || null,
    dateTo: search.get('date_to') || null,
  };
}

export function activeFilterCount(state: FilterState, defaultSituation: Situation): number {
  return (state.situation !== defaultSituation ? 1 : 0) + state.tags.length + (state.dateFrom || state.dateTo ? 1 : 0);
}

export function filterParams(state: FilterState): FilterParams {
  const params: FilterParams = {
    completion: state.situation,
    tags: state.tags.length > 0 ? state.tags : null,
    date_field: state.dateField,
  };
  if (state.dateFrom) params.date_from = state.dateFrom;
  if (state.dateTo) params.date_to = state.dateTo;
  return params;
}

/** Replaces one key's occurrences in the address query; empty values are dropped. */
export function withKey(search: URLSearchParams, key: string, values: string[]): URLSearchParams {
  const next = new URLSearchParams(search);
  next.delete(key);
  for (const value of values) if (value !== '') next.append(key, value);
  return next;
}

export const FILTER_KEYS = ['situation', 'tag', 'date_field', 'date_from', 'date_to'];

export function withoutFilters(search: URLSearchParams): URLSearchParams {
  const next = new URLSearchParams(search);
  for (const key of FILTER_KEYS) next.delete(key);
  return next;
}

export function offeredDateFields(pageTypes: string | null | undefined, chosen: string) {
  const types = pageTypes ? pageTypes.split(',').map((type) => type.trim()) : null;
  return DATE_FIELDS.filter(
    (entry) => !types || !entry.types || entry.field === chosen || entry.types.some((type) => types.includes(type)),
  );
}

/**
 * The filter applied to items the page already holds. A timestamp counts on its date in
 * the account's time zone, the same day the service's period filter gives it.
 */
export function matchesFilters(item: Item, params: Partial<FilterParams>, timeZone: string): boolean {
  const closed = isClosedStatus(item.status);
  if (params.completion === 'open' && closed) return false;
  if (params.completion === 'closed' && !closed) return false;
  const tags = params.tags ?? [];
  if (tags.length > 0 && !(item.tags ?? []).some((tag) => tags.includes(tag))) return false;
  if (params.date_from || params.date_to) {
    const day = dayOf(item[params.date_field || DEFAULT_DATE_FIELD], timeZone);
    if (!day) return false;
    if (params.date_from && day < params.date_from) return false;
    if (params.date_to && day > params.date_to) return false;
  }
  return true;
}

export function listQuery(base: ItemQuery, params: FilterParams): ItemQuery {
  return { ...base, ...params };
}
