// Reviews: daily, weekly and monthly review workspaces.
import { callApi } from '../api/client';
import { enc, patch, post } from '../api/request';
import type { ReviewRead } from './records';

export type ReviewKind = 'daily_open' | 'daily_close' | 'weekly' | 'monthly';
export interface ReviewDraft {
  avancou: string;
  decisao: string;
  pendentes: string;
  amanha: string;
}
export interface Suggestion extends ReviewDraft {
  source?: string;
  model?: string | null;
  note?: string | null;
}

export const startReview = (kind: ReviewKind) => callApi<{ item: { id: string } }>('/api/reviews', post({ kind }));
export const getReview = (id: string) => callApi<ReviewRead>(`/api/reviews/${enc(id)}`);
export const saveReview = (id: string, content: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}`, patch({ content }));
export const suggestReview = (id: string, draft: ReviewDraft) =>
  callApi<{ suggestion: Suggestion }>(`/api/reviews/${enc(id)}/suggest`, post({ draft }));
export const completeReview = (id: string, content: string, decisions?: string) =>
  callApi<unknown>(
    `/api/reviews/${enc(id)}/complete`,
    post({ content, decisions: decisions && decisions.trim() ? decisions : undefined }),
  );
export const reopenReview = (id: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}/reopen`, { method: 'POST', body: '{}' });
export const activateReview = (id: string) =>
  callApi<unknown>(`/api/reviews/${enc(id)}/activate`, { method: 'POST', body: '{}' });
