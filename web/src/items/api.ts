// Items: lists, search, the item record and everything done to one item.
import { buildQuery, callApi } from '../api/client';
import { del, enc, patch, post, type Json } from '../api/request';

export interface ItemPerson {
  person_id: string;
  name?: string | null;
  role: string;
}

// The fields the client reads; any may be missing or null, and both mean "not set".
export interface Item extends Json {
  id: string;
  type: string;
  title: string;
  status: string;
  revision?: number;
  content?: string | null;
  subtype?: string | null;
  tags?: string[] | null;
  due_date?: string | null;
  follow_up_date?: string | null;
  review_date?: string | null;
  focus_date?: string | null;
  waiting_since?: string | null;
  happens_at?: string | null;
  completed_at?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  project_id?: string | null;
  goal_id?: string | null;
  people?: ItemPerson[] | null;
  blocked?: boolean | null;
  next_action?: { title: string } | null;
  needs_review?: boolean | null;
  review_note?: string | null;
  outcome?: string | null;
}

export interface ItemQuery {
  type?: string;
  status?: string;
  q?: string;
  include_closed?: 1 | null;
  order?: 'due' | 'follow_up' | 'updated' | 'created' | 'title';
  dir?: 'asc' | 'desc';
  limit?: number;
  offset?: number;
  completion?: 'open' | 'closed' | 'all';
  tags?: string[] | null;
  date_field?: string;
  date_from?: string;
  date_to?: string;
}

export function itemQueryString(query: ItemQuery): string {
  const { tags, ...rest } = query;
  return buildQuery({ ...rest, tags: tags && tags.length > 0 ? JSON.stringify(tags) : null });
}

export const listItems = (query: ItemQuery = {}) =>
  callApi<{ items: Item[]; has_more: boolean }>(`/api/items${itemQueryString(query)}`);

export const PAGE_SIZE = 200;

export async function loadItemPages(query: ItemQuery, pages: number): Promise<{ items: Item[]; has_more: boolean }> {
  const items: Item[] = [];
  let hasMore = false;
  for (let page = 0; page < Math.max(1, pages); page += 1) {
    const answer = await listItems({ ...query, limit: PAGE_SIZE, offset: page * PAGE_SIZE });
    items.push(...answer.items);
    hasMore = Boolean(answer.has_more);
    if (!hasMore) break;
  }
  return { items, has_more: hasMore };
}

export const searchItems = (q: string, signal?: AbortSignal) =>
  callApi<{ items: Item[]; has_more: boolean }>(
    `/api/items${buildQuery({ q, include_closed: 1, limit: 40 })}`,
    signal ? { signal } : {},
  );

export const getItem = (id: string) => callApi<{ item: Item }>(`/api/items/${enc(id)}`);
export const createItem = (fields: Json) => callApi<{ item: Item }>('/api/items', post(fields));
export const updateItem = (id: string, revision: number, change: Json) =>
  callApi<{ item: Item }>(`/api/items/${enc(id)}`, patch({ ...change, revision }));

export type ItemAction = 'complete' | 'cancel' | 'adopt' | 'reopen' | 'pause' | 'resume' | 'archive';

// The action name is a fixed word and goes into the path as it is.
export function runItemAction(id: string, action: ItemAction, note = '') {
  const body = action === 'complete' || action === 'cancel' ? JSON.stringify({ note }) : '{}';
  return callApi<{ unblocked?: Item[] }>(`/api/items/${enc(id)}/${action}`, { method: 'POST', body });
}

export const promoteItem = (
  id: string,
  fields: { type: 'action' | 'project'; title: string; due_date: string | null; tags: string[] },
) =>
  callApi<{ item: Item }>(
    `/api/items/${enc(id)}/promote`,
    post({ ...fields, due_date: fields.type === 'action' ? fields.due_date : null }),
  );

export const moveItem = (
  id: string,
  fields: {
    to: 'action' | 'waiting' | 'someday';
    person_id?: string | null;
    follow_up_date: string | null;
    note?: string;
  },
) =>
  callApi<unknown>(
    `/api/items/${enc(id)}/move`,
    post({ ...fields, person_id: fields.person_id ? fields.person_id : undefined }),
  );

export const followUpItem = (
  id: string,
  fields: { note: string; result: 'waiting' | 'resolved' | 'cancelled'; next_follow_up?: string | null },
) =>
  callApi<unknown>(
    `/api/items/${enc(id)}/follow-up`,
    post({
      note: fields.note,
      result: fields.result,
      next_follow_up: fields.result === 'waiting' ? (fields.next_follow_up ?? null) : undefined,
    }),
  );

export type PersonRole = 'responsible' | 'requester' | 'involved' | 'deliver_to';
export type RelationKind = 'depends_on' | 'related_to' | 'part_of' | 'originated_from';

export const addItemPeople = (id: string, people: { id: string; role: PersonRole }[]) =>
  callApi<unknown>(`/api/items/${enc(id)}/people`, post({ people }));
export const removeItemPerson = (id: string, personId: string, role: PersonRole) =>
  callApi<unknown>(`/api/items/${enc(id)}/people/${enc(personId)}/${enc(role)}`, del());
export const addRelation = (id: string, toId: string, kind: RelationKind) =>
  callApi<unknown>(`/api/items/${enc(id)}/relations`, post({ to_id: toId, kind }));
export const removeRelation = (id: string, relationId: string) =>
  callApi<unknown>(`/api/items/${enc(id)}/relations/${enc(relationId)}`, del());
export const addNote = (id: string, content: string) =>
  callApi<unknown>(`/api/items/${enc(id)}/notes`, post({ content }));
export const updateNote = (id: string, noteId: string, content: string, revision: number) =>
  callApi<unknown>(`/api/items/${enc(id)}/notes/${enc(noteId)}`, patch({ content, revision }));
export const revertEvent = (id: string, eventId: string) =>
  callApi<unknown>(`/api/items/${enc(id)}/events/${enc(eventId)}/revert`, { method: 'POST', body: '{}' });
export const listTags = (type?: string) => callApi<{ tags: string[] }>(`/api/tags${buildQuery({ type })}`);

export type Counts = {
  next: number;
  waiting: number;
  someday: number;
};
export const getCounts = () => callApi<Counts>('/api/counts');
