import { translateMessage } from '../i18n/translate';
import { serviceFetch } from '../platform/adapter';
import { currentAccountId, currentLocale } from './context';
import { announceSessionExpired } from './events';

export const ACCOUNT_HEADER = 'X-Orvane-Account';
export const SESSION_EXPIRED_MESSAGE = 'Sessão expirada. Entre novamente.';
export const SESSION_CHANGED_MESSAGE = 'A sessão mudou. Entre novamente.';

export class ApiError extends Error {
  readonly status: number;
  readonly details: unknown;

  constructor(status: number, message: string, details: unknown = null) {
    super(translateMessage(message, currentLocale()));
    this.name = 'ApiError';
    this.status = status;
    this.details = details ?? null;
  }
}

export function isAccountScoped(path: string, method: string): boolean {
  const bare = path.split('?')[0];
  if (method.toUpperCase() === 'GET' && bare === '/api/me') return false;
  return !path.startsWith('/api/auth/');
}

export function buildQuery(params: Record<string, unknown>): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value === null || value === undefined || value === '') continue;
    query.set(name, String(value));
  }
  const text = query.toString();
  return text ? `?${text}` : '';
}

async function readErrorBody(response: Response): Promise<{ error?: unknown; details?: unknown } | null> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return parsed && typeof parsed === 'object' ? (parsed as { error?: unknown; details?: unknown }) : null;
  } catch {
    return null;
  }
}

export async function callApi<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const accountId = currentAccountId();
  const method = options.method ?? 'GET';
  const scoped = isAccountScoped(path, method);

  const headers = new Headers();
  if (accountId && scoped) headers.set(ACCOUNT_HEADER, accountId);
  if (typeof options.body === 'string' ? options.body.length > 0 : options.body != null) {
    headers.set('Content-Type', 'application/json');
  }
  new Headers(options.headers ?? undefined).forEach((value, name) => headers.set(name, value));

  const response = await serviceFetch(path, { credentials: 'same-origin', ...options, headers });
  const contentType = response.headers.get('Content-Type') ?? '';

  // A gateway's sign-in page instead of data: whatever the status, the session is gone.
  if (contentType.includes('text/html')) {
    if (scoped) announceSessionExpired();
    throw new ApiError(401, SESSION_EXPIRED_MESSAGE);
  }

  if (scoped && accountId) {
    const echoed = response.headers.get(ACCOUNT_HEADER);
    if (currentAccountId() !== accountId || (echoed !== null && echoed !== accountId)) {
      announceSessionExpired();
      throw new ApiError(401, SESSION_CHANGED_MESSAGE);
    }
  }

  if (!response.ok) {
    if (response.status === 401 && scoped) announceSessionExpired();
    const body = await readErrorBody(response);
    const message = typeof body?.error === 'string' && body.error ? body.error : `Erro ${response.status}.`;
    throw new ApiError(response.status, message, body?.details ?? null);
  }

  if (contentType.includes('application/json')) return (await response.json()) as T;
  return (await response.text()) as T;
}

export function jsonBody(value: unknown): string {
  return JSON.stringify(value);
}
