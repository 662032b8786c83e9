import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../platform/fakeBridge';
import { ApiError, buildQuery, callApi } from './client';
import { setCurrentAccountId, setCurrentLocale } from './context';
import { SESSION_EXPIRED } from './events';

interface Reply {
  status?: number;
  headers?: Record<string, string>;
  body?: string | null;
}

let requests: { url: string; init: RequestInit }[];
let expired: number;
const onExpired = () => (expired += 1);

function reply(answer: Reply | ((url: string, init: RequestInit) => Reply | Promise<Reply>)) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      requests.push({ url, init });
      const r = typeof answer === 'function' ? await answer(url, init) : answer;
      return new Response(r.body ?? null, { status: r.status ?? 200, headers: r.headers ?? {} });
    }),
  );
}

const json = (value: unknown, status = 200, headers: Record<string, string> = {}): Reply => ({
  status,
  headers: { 'Content-Type': 'application/json', ...headers },
  body: JSON.stringify(value),
});

const sentHeaders = (index = 0) => new Headers(requests[index].init.headers);

beforeEach(() => {
  requests = [];
  expired = 0;
  setCurrentAccountId('acc-1');
  setCurrentLocale('en');
  window.addEventListener(SESSION_EXPIRED, onExpired);
});

afterEach(() => {
  window.removeEventListener(SESSION_EXPIRED, onExpired);
  vi.unstubAllGlobals();
  removeFakeBridge();
  setCurrentAccountId(null);
});

describe('buildQuery', () => {
  it.each([
    [{}, ''],
    [{ a: null, b: undefined, c: '' }, ''],
    [{ n: 0, f: false }, '?n=0&f=false'],
    [{ q: 'a b&c', include_closed: 1, limit: 40 }, '?q=a+b%26c&include_closed=1&limit=40'],
    [{ z: 'last', a: 'first' }, '?z=last&a=first'],
    [{ tags: '["x","y"]' }, '?tags=%5B%22x%22%2C%22y%22%5D'],
  ])('%j → %s', (params, expected) => expect(buildQuery(params)).toBe(expected));
});

describe('callApi headers', () => {
  it.each([
    ['GET', '/api/me', false],
    ['PATCH', '/api/me', true],
    ['GET', '/api/me?x=1', false],
    ['POST', '/api/auth/login', false],
    ['GET', '/api/auth/config', false],
    ['GET', '/api/counts', true],
    ['POST', '/api/captures', true],
  ])('%s %s carries the account header: %s', async (method, path, carries) => {
    reply(json({}));
    await callApi(path, { method, body: method === 'GET' ? undefined : '{}' });
    expect(sentHeaders().get('X-Orvane-Account')).toBe(carries ? 'acc-1' : null);
    expect(requests[0].init.credentials).toBe('same-origin');
  });

  it('marks JSON bodies, lets the caller override, and leaves empty bodies unmarked', async () => {
    reply(json({}));
    await callApi('/api/captures', { method: 'POST', body: '{"text":"x"}' });
    await callApi('/api/import', { method: 'POST', body: 'raw', headers: { 'Content-Type': 'text/plain' } });
    await callApi('/api/auth/logout', { method: 'POST', body: '' });
    await callApi('/api/x', { headers: { 'X-Orvane-Account': 'caller' } });
    expect(sentHeaders(0).get('Content-Type')).toBe('application/json');
    expect(sentHeaders(1).get('Content-Type')).toBe('text/plain');
    expect(sentHeaders(2).get('Content-Type')).toBeNull();
    expect(sentHeaders(3).get('X-Orvane-Account')).toBe('caller');
  });

  it('sends no account header when nobody is signed in', async () => {
    setCurrentAccountId(null);
    reply(json({}));
    await callApi('/api/counts');
    expect(sentHeaders().get('X-Orvane-Account')).toBeNull();
  });
});

describe('callApi answers', () => {
  it('parses JSON, and returns text for other content types', async () => {
    reply(json({ next: 2 }));
    await expect(callApi('/api/counts')).resolves.toEqual({ next: 2 });
    reply({ headers: { 'Content-Type': 'text/markdown' }, body: '# hi' });
    await expect(callApi('/api/export?format=markdown')).resolves.toBe('# hi');
  });

  it.each([
    [200, true],
    [502, true],
  ])('an HTML answer (%i) ends the session of an account-scoped call', async (status) => {
    reply({ status, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: '<html>' });
    await expect(callApi('/api/counts')).rejects.toMatchObject({
      name: 'ApiError',
      status: 401,
      message: 'Session expired. Sign in again.',
    });
    expect(expired).toBe(1);
  });

  it('an HTML answer to a sign-in call fails without ending the session', async () => {
    reply({ headers: { 'Content-Type': 'text/html' }, body: '<html>' });
    await expect(callApi('/api/auth/config')).rejects.toMatchObject({ status: 401 });
    expect(expired).toBe(0);
  });

  it.each([
    [{ 'X-Orvane-Account': 'acc-1' }, false],
    [{}, false],
    [{ 'X-Orvane-Account': 'acc-2' }, true],
  ])('response account %j rejects: %s', async (headers, rejects) => {
    reply(json({ ok: 1 }, 200, headers));
    const call = callApi('/api/counts');
    if (rejects) {
      await expect(call).rejects.toMatchObject({ status: 401, message: 'Your session changed. Sign in again.' });
      expect(expired).toBe(1);
    } else {
      await expect(call).resolves.toEqual({ ok: 1 });
      expect(expired).toBe(0);
    }
  });

  it('rejects when the account changes while the call runs', async () => {
    reply(() => {
      setCurrentAccountId('acc-2');
      return json({ ok: 1 });
    });
    await expect(callApi('/api/counts')).rejects.toMatchObject({ message: 'Your session changed. Sign in again.' });
    expect(expired).toBe(1);
  });

  it('turns error bodies into translated ApiErrors with status and details', async () => {
    reply(json({ error: 'Captura não encontrada.', details: { id: 'c1' } }, 404));
    const error = await callApi('/api/captures/c1/suggest').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 404, message: 'Capture not found.', details: { id: 'c1' } });
    setCurrentLocale('pt-BR');
    await expect(callApi('/api/captures/c1/suggest')).rejects.toMatchObject({ message: 'Captura não encontrada.' });
    expect(expired).toBe(0);
  });

  it.each([
    [{ status: 500, body: 'oops', headers: { 'Content-Type': 'text/plain' } }, 'Error 500.', null],
    [{ status: 418, body: null }, 'Error 418.', null],
    [json({ detail: 'no error field' }, 422), 'Error 422.', null],
  ])('falls back to the status message for %j', async (answer, message, details) => {
    reply(answer);
    await expect(callApi('/api/x')).rejects.toMatchObject({ message, details });
  });

  it('announces expiry for a 401 only on account-scoped calls', async () => {
    reply(json({ error: 'Não autenticado.' }, 401));
    await expect(callApi('/api/counts')).rejects.toMatchObject({ status: 401, message: 'Not authenticated.' });
    expect(expired).toBe(1);
    await expect(callApi('/api/auth/login', { method: 'POST', body: '{}' })).rejects.toMatchObject({ status: 401 });
    await expect(callApi('/api/me')).rejects.toMatchObject({ status: 401 });
    expect(expired).toBe(1);
  });
});

describe('callApi on the desktop', () => {
  it('goes through api_request and handles a 204', async () => {
    const bridge = installFakeBridge(() => ({ status: 204, headers: { 'x-orvane-account': 'acc-1' }, body: '' }));
    await expect(callApi('/api/today/focus/i1', { method: 'DELETE' })).resolves.toBe('');
    expect(bridge.invoke).toHaveBeenCalledWith('api_request', {
      request: { path: '/api/today/focus/i1', method: 'DELETE', headers: { 'x-orvane-account': 'acc-1' }, body: null },
    });
  });

  it('passes host rejections on as translated plain errors', async () => {
    installFakeBridge(() => {
      throw 'A API retornou um redirecionamento inesperado. Entre novamente.';
    });
    const error = await callApi('/api/counts').catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(ApiError);
    expect((error as Error).message).toBe('The API returned an unexpected redirect. Please sign in again.');
  });
});
