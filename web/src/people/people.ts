// What the people pages compute from the records: card meta, merged commitments, the
// bodies of the agenda, note and meeting creates.
import { localDateTimeToUtc, type Result } from '../items/dates';
import type { Item } from '../items/api';
import { isClosedStatus } from '../items/vocabulary';
import { translate } from '../i18n/translate';
import type { PersonEntry } from './api';

export function personMetaParts(entry: PersonEntry, locale: string): string[] {
  const parts: string[] = [];
  const waiting = entry.waiting_count ?? 0;
  const agenda = entry.agenda_count ?? 0;
  if (waiting > 0)
    parts.push(waiting === 1 ? translate('1 espera', locale) : translate('{0} esperas', locale, waiting));
  if (agenda > 0) parts.push(agenda === 1 ? translate('1 pauta', locale) : translate('{0} pautas', locale, agenda));
  if (isClosedStatus(entry.status)) parts.push(translate('arquivada', locale));
  return parts;
}

/** Commitments the person asked for, then those due to them; an item in both is listed once. */
export function mergeCommitments(requester: Item[] | null | undefined, deliverTo: Item[] | null | undefined): Item[] {
  const seen = new Set<string>();
  const merged: Item[] = [];
  for (const item of [...(requester ?? []), ...(deliverTo ?? [])]) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    merged.push(item);
  }
  return merged;
}

const involvedWith = (personId: string) => [{ id: personId, role: 'involved' }];

export function agendaBody(personId: string, topic: string): Record<string, unknown> | null {
  const title = topic.trim();
  if (!title) return null;
  return { type: 'agenda', title, people: involvedWith(personId) };
}

export function noteBody(personId: string, title: string, text: string): Record<string, unknown> | null {
  const name = title.trim();
  const content = text.trim();
  if (!name && !content) return null;
  return { type: 'note', title: name || content.slice(0, 80), content, people: involvedWith(personId) };
}

export interface MeetingDraft {
  title: string;
  date: string | null;
  time: string;
  notes: string;
  source: string;
  participants: string[];
  tags: string[];
}

export const MEETING_INCOMPLETE = 'Informe título e data para registrar a reunião.';
export const NOON = '12:00';

/**
 * The create body of a meeting. The chosen wall-clock time (noon without one) is read in
 * the user's zone; a meeting whose time has come is recorded as done, else scheduled.
 */
export function meetingBody(
  draft: MeetingDraft,
  timeZone: string,
  now: number,
): Result<{ body: Record<string, unknown>; past: boolean }> {
  const title = draft.title.trim();
  if (!title || !draft.date) return { ok: false, error: MEETING_INCOMPLETE };
  const at = localDateTimeToUtc(draft.date, draft.time || NOON, timeZone);
  if (!at.ok) return at;
  const past = Date.parse(at.value) <= now;
  return {
    ok: true,
    value: {
      past,
      body: {
        type: 'meeting',
        title,
        content: draft.notes.trim(),
        status: past ? 'done' : 'scheduled',
        happens_at: at.value,
        completed_at: past ? at.value : null,
        source_url: draft.source.trim(),
        people: draft.participants.map((id) => ({ id, role: 'involved' })),
        tags: draft.tags,
      },
    },
  };
}
