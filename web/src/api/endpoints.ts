// One function per service endpoint. Record shapes list the fields the client reads.
import { isDesktop } from '../platform/adapter';
import { ApiError, buildQuery, callApi, SESSION_CHANGED_MESSAGE } from './client';
import { currentAccountId } from './context';

const enc = encodeURIComponent;
const post = (body?: unknown): RequestInit =>
  body === undefined ? { method: 'POST' } : { method: 'POST', body: JSON.stringify(body) };
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const put = (body: unknown): RequestInit => ({ method: 'PUT', body: JSON.stringify(body) });
const del = (body?: unknown): RequestInit =>
  body === undefined ? { method: 'DELETE' } : { method: 'DELETE', body: JSON.stringify(body) };

type Json = Record<string, unknown>;

// ---- Sign-in and account

export type SignInMode = 'access' | 'local' | 'email';

export interface Account {
  id: string;
  name: string;
  email: string;
  locale: string;
  timezone: string;
}

export interface Challenge {
  id: string;
  email: string;
  expires_at: string;
  local_code?: string | null;
}

export async function getAuthConfig(): Promise<{ mode: SignInMode }> {
  try {
    return await callApi<{ mode: SignInMode }>('/api/auth/config');
  } catch (error) {
    if (error instanceof ApiError && error.status === 401) return { mode: 'access' };
    throw error;
  }
}

export const requestChallenge = (email: string, locale: string) =>
  callApi<Challenge>('/api/auth/challenges', post({ email, locale }));
export const login = (id: string, code: string) => callApi<unknown>('/api/auth/login', post({ id, code }));
export const logout = () => callApi<unknown>('/api/auth/logout', post());
export const getMe = () => callApi<{ account: Account | null }>('/api/me');
export const updateMe = (profile: { name: string; timezone: string; locale: string }) =>
  callApi<{ account: Account }>(
    '/api/me',
    patch({ name: profile.name.trim(), timezone: profile.timezone.trim(), locale: profile.locale }),
  );

// ---- Assistant authorisation

export interface McpPrepared {
  request_id: string;
  client_name: string;
  scopes: string[];
  callback_host: string;
}

export const prepareMcpOAuth = (authorization: string) =>
  callApi<McpPrepared>('/api/mcp-oauth/prepare', post({ authorization }));
export const finishMcpOAuth = (requestId: string, allow: boolean) =>
  callApi<{ redirect_url: string }>('/api/mcp-oauth/finish', post({ request_id: requestId, allow }));

// ---- Agent credentials and autonomy

export interface AgentPermissions {
  gtd: 'read' | 'write';
  export: boolean;
  import: boolean;
  autonomy: boolean;
}

export interface Agent {
  id: string;
  name: string;
  auth_type: 'api_key' | 'oauth';
  created_at: string;
  revoked_at?: string | null;
  permissions: AgentPermissions;
}

export interface AutonomyRule {
  operation: string;
  allowed: boolean;
  note: string;
}

export const AUTONOMY_OPERATIONS = [
  'capture.create',
  'item.create',
  'item.update',
  'item.complete',
  'item.delegate',
  'item.schedule',
  'relation.create',
  'review.prepare',
  'review.complete',
  'export.read',
] as const;

export const listAgents = () => callApi<{ agents: Agent[] }>('/api/agents');
export const createAgent = (name: string, permissions: AgentPermissions) =>
  callApi<{ token: string; agent: Agent }>('/api/agents', post({ name: name.trim(), permissions }));
export const rotateAgent = (id: string) =>
  callApi<{ token: string; agent: Agent }>(`/api/agents/${enc(id)}/rotate`, post());
export const revokeAgent = (id: string) => callApi<unknown>(`/api/agents/${enc(id)}`, del());
export const deleteAgentKey = (id: string) => callApi<unknown>(`/api/agents/${enc(id)}/key`, del());
export const listAutonomyRules = () => callApi<{ rules: AutonomyRule[] }>('/api/autonomy');
// Operation keys are fixed dotted words and go into the path as they are; anything
// else (a key read back from elsewhere) must not be able to reshape the path.
const OPERATION_KEY = /^[a-z]+(?:[._][a-z]+)*$/;

export async function saveAutonomyRule(operation: string, allowed: boolean, note: string): Promise<unknown> {
  if (!OPERATION_KEY.test(operation)) throw new ApiError(400, `Operação desconhecida: ${operation}.`);
  return callApi<unknown>(`/api/autonomy/${operation}`, put({ allowed, note }));
}

// ---- Plugins

export type PluginId = 'wispr-flow' | 'google-calendar';
export interface PluginState extends Json {
  id: string;
}

export const listPlugins = () => callApi<{ plugins: PluginState[] }>('/api/plugins');
export const connectPlugin = (plugin: PluginId) =>
  callApi<{ url: string }>(`/api/plugins/${plugin}/connect`, isDesktop() ? post({ client: 'desktop' }) : post());
export const finishPlugin = (plugin: PluginId, state: string) =>
  callApi<{ plugin?: PluginState }>(`/api/plugins/${plugin}/finish`, post({ state }));
export const syncPlugin = (plugin: PluginId) =>
  callApi<{ plugin?: PluginState; result?: { has_more?: boolean } }>(`/api/plugins/${plugin}/sync`, post());
export const disconnectPlugin = (plugin: PluginId) =>
  callApi<{ plugin?: PluginState }>(`/api/plugins/${plugin}`, del());

export const CALENDAR_SYNC_MAX_PASSES = 30;

export async function syncGoogleCalendar(): Promise<{ result?: { has_more?: boolean } } | undefined> {
  const accountId = currentAccountId();
  let last: { result?: { has_more?: boolean } } | undefined;
  for (let pass = 0; pass < CALENDAR_SYNC_MAX_PASSES; pass += 1) {
    if (currentAccountId() !== accountId) throw new ApiError(401, SESSION_CHANGED_MESSAGE);
    last = await syncPlugin('google-calendar');
    if (!last?.result?.has_more) break;
  }
  return last;
}

// ---- Calendar

export interface CalendarEntry {
  id: string;
  title: string;
  selected: boolean;
  available: boolean;
}

export type BriefScope = 'all' | 'people' | 'series';

export const listCalendars = () =>
  callApi<{ plugin: PluginState; calendars: CalendarEntry[] }>('/api/calendar/calendars');
export const selectCalendars = (ids: string[]) => callApi<unknown>('/api/calendar/calendars', put({ ids }));
export const listCalendarEvents = (from: string, to: string) =>
  callApi<{ events: Json[] }>(`/api/calendar/events${buildQuery({ from, to })}`);
export const getCalendarEvent = (id: string, scope: BriefScope) =>
  callApi<Json>(`/api/calendar/events/${enc(id)}${buildQuery({ scope })}`);
export const linkEventPerson = (id: string, email: string, personId: string | null) =>
  callApi<unknown>(`/api/calendar/events/${enc(id)}/people`, put({ email, person_id: personId }));
export const linkEventMeeting = (id: string, meetingId: string, remove: boolean) =>
  callApi<unknown>(`/api/calendar/events/${enc(id)}/meetings`, put({ meeting_id: meetingId, remove }));

export interface Brief {
  content: string;
  generated_at: string;
  coverage?: { truncated?: boolean };
  sources?: unknown[];
}

const pendingBriefs = new Map<string, Promise<Brief>>();

// Two asks for the same brief while one is on its way share that one request.
export function requestBrief(eventId: string, scope: BriefScope, callerKey: string): Promise<Brief> {
  const identity = JSON.stringify([currentAccountId(), eventId, scope, callerKey]);
  const pending = pendingBriefs.get(identity);
  if (pending) return pending;
  const request = callApi<Brief>(`/api/calendar/events/${enc(eventId)}/briefing`, post({ scope })).finally(() => {
    pendingBriefs.delete(identity);
  });
  pendingBriefs.set(identity, request);
  return request;
}

// ---- Items

export interface Item extends Json {
  id: string;
  type: string;
  title: string;
  status: string;
  revision?: number;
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

export async function loadItemPages(
  query: ItemQuery,
  pages: number,
): Promise<{ items: Item[]; has_more: boolean }> {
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
  fields: { to: 'action' | 'waiting' | 'someday'; person_id?: string | null; follow_up_date: string | null; note?: string },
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

export interface Counts {
  next: number;
  waiting: number;
  someday: number;
}
export const getCounts = () => callApi<Counts>('/api/counts');

// ---- Captures and today

export const createCapture = (text: string) =>
  callApi<{ duplicate?: boolean }>('/api/captures', post({ text: text.trim() }));
export const suggestCapture = (id: string) =>
  callApi<{ type?: string; title?: string; due_date?: string | null; person_id?: string | null }>(
    `/api/captures/${enc(id)}/suggest`,
  );
export const resolveCapture = (id: string, resolution: 'done' | 'discard') =>
  callApi<unknown>(`/api/captures/${enc(id)}/process`, post({ resolution }));
export const processCapture = (id: string, draft: Json) =>
  callApi<{ warnings?: string[]; created?: unknown[] }>(
    `/api/captures/${enc(id)}/process`,
    post({ resolution: 'items', items: [draft] }),
  );
export const getToday = () => callApi<Json>('/api/today');
export const addFocus = (id: string, date: string) => callApi<unknown>('/api/today/focus', post({ id, date }));
export const removeFocus = (id: string) => callApi<unknown>(`/api/today/focus/${enc(id)}`, del());
export const addWorklog = (text: string) => callApi<unknown>('/api/today/worklog', post({ text }));

// ---- Reviews

export type ReviewKind = 'daily_open' | 'daily_close' | 'weekly' | 'monthly';
export interface ReviewDraft {
  avancou: string;
  decisao: string;
  pendentes: string;
  amanha: string;
}

export const startReview = (kind: ReviewKind) => callApi<{ item: { id: string } }>('/api/reviews', post({ kind }));
export const getReview = (id: string) => callApi<{ review: Json; sections: unknown }>(`/api/reviews/${enc(id)}`);
export const saveReview = (id: string, content: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}`, patch({ content }));
export const suggestReview = (id: string, draft: ReviewDraft) =>
  callApi<{ suggestion: ReviewDraft & { source?: string } }>(`/api/reviews/${enc(id)}/suggest`, post({ draft }));
export const completeReview = (id: string, content: string, decisions?: string) =>
  callApi<unknown>(
    `/api/reviews/${enc(id)}/complete`,
    post({ content, decisions: decisions && decisions.trim() ? decisions : undefined }),
  );
export const reopenReview = (id: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}/reopen`, { method: 'POST', body: '{}' });
export const activateReview = (id: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}/activate`, { method: 'POST', body: '{}' });

// ---- People

export const listPeople = () => callApi<{ items: Item[] }>('/api/people');
export const getPerson = (id: string) => callApi<Json>(`/api/people/${enc(id)}`);
export const deletePerson = (id: string, revision: number) =>
  callApi<unknown>(`/api/people/${enc(id)}`, del({ revision }));

// ---- Import and export

export interface ImportResult {
  imported: number;
  updated: number;
  unchanged: number;
  skipped: number;
  relations_imported: number;
  warnings: string[];
}

export function newIdempotencyKey(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// The document is sent as read from the file, so nothing in it is re-serialised.
export const importData = (documentText: string, updateExisting: boolean, idempotencyKey: string) =>
  callApi<ImportResult>(`/api/import${buildQuery({ update_existing: updateExisting ? 1 : null })}`, {
    method: 'POST',
    body: documentText,
    headers: { 'Idempotency-Key': idempotencyKey },
  });

export const EXPORT_PATHS = {
  markdown: '/api/export?format=markdown',
  json: '/api/export?format=json',
} as const;
