// Captures: the capture bar and inbox processing.
import { callApi } from '../api/client';
import { enc, post, type Json } from '../api/request';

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
