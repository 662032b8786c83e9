// The one-line summary under a row's title: who, which dates, and what state needs attention.
import { translate } from '../i18n/translate';
import type { Item } from './api';
import { relativeDayLabel } from './dates';
import { isClosedStatus, statusLabel } from './vocabulary';

const NBSP = '\u00a0';

function peoplePart(item: Item): string | null {
  const people = item.people ?? [];
  const names: string[] = [];
  const seen = new Set<string>();
  for (const role of ['responsible', 'involved']) {
    for (const person of people) {
      if (person.role !== role || !person.name || seen.has(person.person_id)) continue;
      seen.add(person.person_id);
      names.push(person.name);
    }
  }
  if (names.length === 0) return null;
  const shown = names.slice(0, 2).join(', ');
  return names.length > 2 ? `${shown}${NBSP}+${names.length - 2}` : shown;
}

export function rowSummaryParts(item: Item, today: string, locale: string, note?: string | null): string[] {
  const parts: string[] = [];
  const closed = isClosedStatus(item.status);
  const people = peoplePart(item);
  if (people) parts.push(people);
  if (item.due_date) parts.push(translate('prazo {0}', locale, relativeDayLabel(item.due_date, today, locale)));
  if (item.follow_up_date) parts.push(`follow-up ${relativeDayLabel(item.follow_up_date, today, locale)}`);
  if (item.review_date) parts.push(translate('rever {0}', locale, relativeDayLabel(item.review_date, today, locale)));
  if (item.focus_date === today && !closed) parts.push(translate('foco', locale));
  if (item.blocked) parts.push(translate('bloqueada', locale));
  if (item.type === 'project' && item.status === 'active' && !item.next_action) {
    parts.push(translate('sem next', locale));
  }
  if (item.next_action) parts.push(`next: ${item.next_action.title}`);
  if (item.needs_review) parts.push(translate('revisar', locale));
  if (item.status === 'suggested') parts.push(translate('sugestão', locale));
  if (closed) parts.push(statusLabel(item.status, locale));
  if (note) parts.push(note);
  return parts;
}
