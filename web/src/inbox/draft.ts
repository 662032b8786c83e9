// The processing draft: what the dialog starts from, how a change of destination carries
// the fields over, and the one item it sends.
import type { Item, ItemPerson, PersonRole } from '../items/api';

export const DESTINATIONS = [
  { key: '1', type: 'action', label: 'Next' },
  { key: '2', type: 'waiting', label: 'Waiting' },
  { key: '3', type: 'someday', label: 'Someday' },
  { key: '4', type: 'project', label: 'Projeto' },
  { key: '5', type: 'agenda', label: 'Pauta' },
  { key: '6', type: 'meeting', label: 'Reunião' },
  { key: '7', type: 'reference', label: 'Referência' },
  { key: '8', type: 'note', label: 'Nota' },
] as const;

export type DraftType = (typeof DESTINATIONS)[number]['type'];

const DRAFT_TYPES = new Set<string>(DESTINATIONS.map((destination) => destination.type));
const DATED = new Set<DraftType>(['action', 'waiting', 'project', 'meeting']);

export function isDraftType(type: unknown): type is DraftType {
  return typeof type === 'string' && DRAFT_TYPES.has(type);
}

export interface Suggestion {
  type?: string | null;
  title?: string | null;
  due_date?: string | null;
  person_id?: string | null;
}

export interface Draft {
  type: DraftType;
  title: string;
  tags: string[];
  dueDate: string | null;
  followUpDate: string | null;
  waitingSince: string | null;
  outcome: string;
  personId: string | null;
}

export interface DraftItem {
  type: DraftType;
  title: string;
  content: string;
  tags: string[];
  due_date: string | null;
  follow_up_date: string | null;
  waiting_since: string | null;
  outcome?: string;
  people: { id: string; role: PersonRole }[];
}

const linksOf = (capture: Item): ItemPerson[] => capture.people ?? [];

/** The person a waiting or agenda draft starts with: the suggested one, else the capture's only owner (waiting). */
export function defaultPerson(type: DraftType, capture: Item, suggestion: Suggestion | null): string | null {
  if (type !== 'waiting' && type !== 'agenda') return null;
  if (suggestion?.person_id) return suggestion.person_id;
  if (type !== 'waiting') return null;
  const owners = linksOf(capture).filter((link) => link.role === 'responsible');
  return owners.length === 1 ? owners[0].person_id : null;
}

/** The draft offered first; with no suggestion (or a failed one) it is built from the defaults. */
export function initialDraft(capture: Item, suggestion: Suggestion | null, today: string): Draft {
  const type: DraftType = isDraftType(suggestion?.type) ? suggestion.type : 'action';
  return {
    type,
    title: suggestion?.title?.trim() ? suggestion.title : capture.title,
    tags: [...(capture.tags ?? [])],
    dueDate: suggestion?.due_date || capture.due_date || null,
    followUpDate: null,
    waitingSince: type === 'waiting' ? today : null,
    outcome: '',
    personId: defaultPerson(type, capture, suggestion),
  };
}

/** A new destination keeps what the draft holds; waiting and agenda fill in what they need. */
export function withDestination(
  draft: Draft | null,
  type: DraftType,
  capture: Item,
  suggestion: Suggestion | null,
  today: string,
): Draft {
  if (draft && draft.type === type) return draft;
  const base = draft ?? { ...initialDraft(capture, null, today), waitingSince: null, personId: null };
  const next: Draft = { ...base, type };
  if (type === 'waiting' && !next.waitingSince) next.waitingSince = today;
  if ((type === 'waiting' || type === 'agenda') && !next.personId) {
    next.personId = defaultPerson(type, capture, suggestion);
  }
  return next;
}

/**
 * The people the new item gets: the capture's links, except that a waiting item's chosen
 * person replaces the capture's owners, and an agenda item's chosen person joins as involved.
 */
export function foldPeople(draft: Draft, capture: Item): { id: string; role: PersonRole }[] {
  const links = linksOf(capture).map((link) => ({ id: link.person_id, role: link.role as PersonRole }));
  const chosen = draft.personId;
  if (draft.type === 'waiting' && chosen) {
    return [...links.filter((link) => link.role !== 'responsible'), { id: chosen, role: 'responsible' }];
  }
  if (draft.type === 'agenda' && chosen) {
    const linked = links.some((link) => link.id === chosen && link.role === 'involved');
    return linked ? links : [...links, { id: chosen, role: 'involved' }];
  }
  return links;
}

/** The item sent for the draft: only the fields its type keeps. */
export function draftItem(draft: Draft, capture: Item): DraftItem {
  const waiting = draft.type === 'waiting';
  const item: DraftItem = {
    type: draft.type,
    title: draft.title.trim() || capture.title,
    content: capture.content ?? '',
    tags: draft.tags,
    due_date: DATED.has(draft.type) ? draft.dueDate : null,
    follow_up_date: waiting ? draft.followUpDate : null,
    waiting_since: waiting ? draft.waitingSince : null,
    people: foldPeople(draft, capture),
  };
  const outcome = draft.outcome.trim();
  if (draft.type === 'project' && outcome) item.outcome = outcome;
  return item;
}
