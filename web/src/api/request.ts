// Small builders shared by every area's api.ts, so each request reads as method, path and body.
export type Json = Record<string, unknown>;

export const enc = encodeURIComponent;

export const post = (body?: unknown): RequestInit =>
  body === undefined ? { method: 'POST' } : { method: 'POST', body: JSON.stringify(body) };
export const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
export const put = (body: unknown): RequestInit => ({ method: 'PUT', body: JSON.stringify(body) });
export const del = (body?: unknown): RequestInit =>
  body === undefined ? { method: 'DELETE' } : { method: 'DELETE', body: JSON.stringify(body) };
