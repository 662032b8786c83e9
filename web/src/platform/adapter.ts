import { currentLocale } from '../i18n/current';
import { translateMessage } from '../i18n/translate';
import { hasBridge } from './bridge';

// Host facility wrappers are separate chunks: a browser never loads them.
const loadCore = () => import('./host/core');

export function isDesktop(): boolean {
  return hasBridge();
}

export interface ApiRequestRecord {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

interface ApiResponseRecord {
  status: number;
  headers?: Record<string, string>;
  body?: string | null;
}

function abortError(): DOMException {
  return new DOMException('Aborted', 'AbortError');
}

export function buildRequestRecord(path: string, init: RequestInit = {}): ApiRequestRecord {
  const headers: Record<string, string> = {};
  new Headers(init.headers ?? undefined).forEach((value, name) => {
    headers[name] = value;
  });
  const body = init.body === undefined || init.body === null ? null : String(init.body);
  return { path, method: init.method ?? 'GET', headers, body };
}

const NULL_BODY_STATUSES = new Set([101, 204, 205, 304]);

export function responseFromRecord(record: ApiResponseRecord): Response {
  const body = NULL_BODY_STATUSES.has(record.status) ? null : (record.body ?? '');
  return new Response(body, { status: record.status, headers: record.headers ?? {} });
}

function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export async function serviceFetch(path: string, init: RequestInit = {}): Promise<Response> {
  if (!isDesktop()) {
    return fetch(path, { credentials: 'same-origin', ...init });
  }
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortError();
  const request = buildRequestRecord(path, init);
  const { invoke } = await loadCore();
  let result: ApiResponseRecord;
  try {
    result = await invoke<ApiResponseRecord>('api_request', { request });
  } catch (reason) {
    throw new Error(translateMessage(rejectionText(reason), currentLocale()));
  }
  // The host finishes the exchange regardless; the caller only sees the abort.
  if (signal?.aborted) throw abortError();
  return responseFromRecord(result);
}

const ALLOWED_SCHEMES = new Set(['https:', 'http:', 'mailto:', 'tel:']);

function checkScheme(url: string): void {
  const parsed = new URL(url);
  if (!ALLOWED_SCHEMES.has(parsed.protocol)) throw new Error('Unsupported link.');
}

export async function openExternal(url: string): Promise<void> {
  checkScheme(url);
  if (isDesktop()) {
    const { openUrl } = await import('./host/opener');
    await openUrl(url);
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}

export async function copyText(text: string): Promise<void> {
  if (isDesktop()) {
    const { writeText } = await import('./host/clipboard');
    await writeText(text);
    return;
  }
  await navigator.clipboard.writeText(text);
}

export async function navigateAway(url: string): Promise<void> {
  if (isDesktop()) {
    await openExternal(url);
    return;
  }
  // The address comes from the service; a "javascript:" one must not run in our page.
  checkScheme(url);
  window.location.assign(url);
}

const PLACEHOLDER_ORIGIN = 'http://route.invalid';

export function locationFromHash(hash: string): { pathname: string; search: string } {
  const raw = hash.startsWith('#') ? hash.slice(1) : hash;
  const url = new URL(raw || '/', PLACEHOLDER_ORIGIN);
  return { pathname: url.pathname, search: url.search };
}

export function currentLocation(): { pathname: string; search: string } {
  if (isDesktop()) return locationFromHash(window.location.hash);
  return { pathname: window.location.pathname, search: window.location.search };
}

export function hardNavigate(path: string): void {
  if (isDesktop()) {
    window.location.hash = path;
    window.location.reload();
    return;
  }
  window.location.replace(path);
}

const OAUTH_VALUE = /^[A-Za-z0-9_-]{43}$/;
const OAUTH_PLUGINS = new Set(['/wispr-flow', '/google-calendar']);

export function parseOAuthDeepLink(link: string): string | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== 'orvane:') return null;
  if (url.host !== 'oauth' || url.port !== '' || url.username !== '' || url.password !== '') return null;
  // The URL parser lower-cases special hosts only; "orvane:" is not special, so a
  // host written in upper case survives here and is refused, as it should be.
  if (!OAUTH_PLUGINS.has(url.pathname)) return null;
  const oauth = url.searchParams.get('oauth');
  if (oauth === null || !OAUTH_VALUE.test(oauth)) return null;
  const params = new URLSearchParams();
  params.set('plugin', url.pathname.slice(1));
  params.set('oauth', oauth);
  if (url.searchParams.get('plugin_error') === '1') params.set('plugin_error', '1');
  return `/settings/user?${params.toString()}`;
}

export async function saveTextFile(
  text: string,
  filename: string,
  type = 'text/plain;charset=utf-8',
): Promise<string | undefined> {
  if (isDesktop()) {
    const { invoke } = await loadCore();
    try {
      return await invoke<string>('save_text', { text, filename });
    } catch (reason) {
      throw new Error(translateMessage(rejectionText(reason), currentLocale()));
    }
  }
  const blob = new Blob([text], { type });
  const href = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = href;
  link.download = filename;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(href), 1000);
  return undefined;
}

export async function listenHostEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const { listen } = await loadCore();
  return listen<T>(event, handler);
}

export async function setHostLocale(locale: string): Promise<void> {
  if (!isDesktop()) return;
  const { invoke } = await loadCore();
  await invoke('set_locale', { locale });
}

// Registers a host listener for a component's lifetime; a registration that
// completes after the component is gone is released at once.
export function holdHostListener(register: () => Promise<() => void>, onError?: (error: unknown) => void): () => void {
  let active = true;
  let release: (() => void) | null = null;
  register().then(
    (unlisten) => {
      if (active) release = unlisten;
      else unlisten();
    },
    (error: unknown) => {
      if (active) onError?.(error);
    },
  );
  return () => {
    active = false;
    release?.();
    release = null;
  };
}
