// Calendar: the chosen calendars, the month's events and the briefs prepared for them.
import { buildQuery, callApi } from '../api/client';
import { currentAccountId } from '../api/context';
import { enc, post, put, type Json } from '../api/request';
import type { PluginState } from '../plugins/api';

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
