// The item as its page reads it, and the lists the page derives from it.
import { translate } from '../../i18n/translate';
import type { Item } from '../api';

export interface ItemRelation {
  id: string;
  kind: string;
  from_id: string;
  to_id: string;
  from_title?: string | null;
  to_title?: string | null;
  from_status?: string | null;
}

export interface ItemEvent {
  id: string;
  kind: string;
  field?: string | null;
  from_value?: string | null;
  to_value?: string | null;
  note?: string | null;
  at: string;
  actor?: string | null;
}

export interface ItemNote {
  id: string;
  item_id?: string;
  content: string;
  created_at: string;
  created_by?: string | null;
  updated_at?: string | null;
  updated_by?: string | null;
  revision: number;
}

interface Ref {
  id: string;
  title: string;
}

export interface ItemDetail extends Item {
  project?: Ref | null;
  goal?: Ref | null;
  relations?: ItemRelation[] | null;
  events?: ItemEvent[] | null;
  notes?: ItemNote[] | null;
  blockers?: (Ref & { status?: string | null })[] | null;
  next_actions?: Ref[] | null;
  waiting_on?: (Ref & { follow_up_date?: string | null })[] | null;
  definition_of_done?: string | null;
  source_url?: string | null;
  source_ref?: string | null;
  created_by?: string | null;
  updated_by?: string | null;
}

/** Items that depend on this one. */
export const waitingOnThis = (item: ItemDetail) =>
  (item.relations ?? []).filter((relation) => relation.kind === 'depends_on' && relation.to_id === item.id);

/** Items that came out of this one. */
export const originatedHere = (item: ItemDetail) =>
  (item.relations ?? []).filter((relation) => relation.kind === 'originated_from' && relation.to_id === item.id);

/** The item's notes; an older record without them keeps its notes as history entries. */
export function notesOf(item: ItemDetail): ItemNote[] {
  if (item.notes) return item.notes;
  return (item.events ?? [])
    .filter((event) => event.kind === 'note')
    .map((event) => ({
      id: event.id,
      item_id: item.id,
      content: event.note ?? '',
      created_at: event.at,
      created_by: event.actor ?? null,
      updated_at: event.at,
      updated_by: event.actor ?? null,
      revision: 1,
    }));
}

export const historyOf = (item: ItemDetail) => (item.events ?? []).filter((event) => event.kind !== 'note');

/** Names for the ids a history line may mention. */
export function titleMap(item: ItemDetail): Map<string, string> {
  const titles = new Map<string, string>();
  const put = (id: string | null | undefined, title: string | null | undefined) => {
    if (id && title) titles.set(id, title);
  };
  put(item.id, item.title);
  put(item.project?.id, item.project?.title);
  put(item.goal?.id, item.goal?.title);
  for (const blocker of item.blockers ?? []) put(blocker.id, blocker.title);
  for (const person of item.people ?? []) put(person.person_id, person.name);
  for (const relation of item.relations ?? []) {
    put(relation.from_id, relation.from_title);
    put(relation.to_id, relation.to_title);
  }
  return titles;
}

/** A progress note: the heading word, then the text as a paragraph of its own. */
export const progressNote = (markdown: string, locale: string) =>
  translate('Andamento: {0}', locale, `\n\n${markdown.trim()}`);
