import { afterEach, describe, expect, it, vi } from 'vitest';
import { setCurrentLocale } from '../i18n/current';
import { installFakeBridge, removeFakeBridge } from './fakeBridge';
import {
  buildRequestRecord,
  currentLocation,
  isDesktop,
  locationFromHash,
  navigateAway,
  openExternal,
  parseOAuthDeepLink,
  serviceFetch,
} from './adapter';

const V = 'A'.repeat(20) + 'b-_9'.repeat(5) + 'xyz'; // 43 characters

afterEach(() => {
  removeFakeBridge();
  setCurrentLocale('en');
  window.location.hash = '';
  vi.restoreAllMocks();
});

describe('parseOAuthDeepLink', () => {
  it('has a 43-character fixture value', () => expect(V).toHaveLength(43));

  it.each([
    [
      `orvane://oauth/google-calendar?oauth=${V}&plugin_error=1`,
      `/settings/user?plugin=google-calendar&oauth=${V}&plugin_error=1`,
    ],
    [`orvane://oauth/wispr-flow?oauth=${V}`, `/settings/user?plugin=wispr-flow&oauth=${V}`],
    [`orvane://oauth/wispr-flow?x=1&oauth=${V}&plugin_error=true#frag`, `/settings/user?plugin=wispr-flow&oauth=${V}`],
    [`orvane://oauth/wispr-flow?oauth=${V}&plugin_error=0`, `/settings/user?plugin=wispr-flow&oauth=${V}`],
    [`orvane://OAUTH/wispr-flow?oauth=${V}`, null],
    [`orvane://oauth:8080/wispr-flow?oauth=${V}`, null],
    [`orvane://user@oauth/wispr-flow?oauth=${V}`, null],
    [`orvane://user:pw@oauth/wispr-flow?oauth=${V}`, null],
    [`orvane://oauth/wispr-flow/?oauth=${V}`, null],
    [`orvane://oauth/Wispr-Flow?oauth=${V}`, null],
    [`orvane://oauth/other?oauth=${V}`, null],
    [`orvane://oauth/wispr-flow?oauth=${V.slice(1)}`, null],
    [`orvane://oauth/wispr-flow?oauth=${V}x`, null],
    [`orvane://oauth/wispr-flow?oauth=${V.slice(1)}=`, null],
    ['orvane://oauth/wispr-flow', null],
    [`https://oauth/wispr-flow?oauth=${V}`, null],
    ['not a url', null],
  ])('%s → %s', (link, route) => {
    expect(parseOAuthDeepLink(link)).toBe(route);
  });
});

describe('currentLocation', () => {
  it('reads the path in a browser', () => {
    window.history.replaceState(null, '', '/inbox?x=1');
    expect(isDesktop()).toBe(false);
    expect(currentLocation()).toEqual({ pathname: '/inbox', search: '?x=1' });
    window.history.replaceState(null, '', '/');
  });

  it('reads the fragment on the desktop', () => {
    installFakeBridge();
    window.location.hash = '#/people/7?tab=notes';
    expect(currentLocation()).toEqual({ pathname: '/people/7', search: '?tab=notes' });
  });

  it.each([
    ['', '/', ''],
    ['#', '/', ''],
    ['#/', '/', ''],
    ['#/settings/user?plugin=x', '/settings/user', '?plugin=x'],
    // A protocol-relative fragment cannot point the route at another host.
    ['#//evil.example/x', '/x', ''],
  ])('hash %j → %s %s', (hash, pathname, search) => {
    expect(locationFromHash(hash)).toEqual({ pathname, search });
  });
});

describe('openExternal', () => {
  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'orvane://oauth/x', 'data:text/html,x'])(
    'refuses %s and opens nothing',
    async (url) => {
      const open = vi.spyOn(window, 'open').mockImplementation(() => null);
      const bridge = installFakeBridge();
      await expect(openExternal(url)).rejects.toThrow('Unsupported link.');
      removeFakeBridge();
      await expect(openExternal(url)).rejects.toThrow('Unsupported link.');
      expect(open).not.toHaveBeenCalled();
      expect(bridge.invoke).not.toHaveBeenCalled();
    },
  );

  it('fails with the parser error for a malformed URL', async () => {
    await expect(openExternal('::nope')).rejects.toThrow(TypeError);
  });

  it('opens allowed schemes in a new context in a browser, through the opener on the desktop', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    for (const url of ['https://example.com/a', 'http://example.com', 'mailto:a@b.c', 'tel:+551199999']) {
      await openExternal(url);
      expect(open).toHaveBeenLastCalledWith(url, '_blank', 'noopener,noreferrer');
    }
    const bridge = installFakeBridge();
    await openExternal('https://Example.com/A?b=1');
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://Example.com/A?b=1' });
  });
});

describe('navigateAway', () => {
  it.each(['javascript:alert(1)', 'data:text/html,x', 'file:///etc/passwd'])(
    'refuses %s in a browser and stays on the page',
    async (url) => {
      const before = window.location.href;
      await expect(navigateAway(url)).rejects.toThrow('Unsupported link.');
      expect(window.location.href).toBe(before);
    },
  );

  it('hands the address to the system browser on the desktop', async () => {
    const bridge = installFakeBridge();
    await navigateAway('https://accounts.example.com/o/oauth2?x=1');
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:opener|open_url', {
      url: 'https://accounts.example.com/o/oauth2?x=1',
    });
  });
});

describe('serviceFetch on the desktop', () => {
  it('builds the request record with normalised headers', () => {
    const headers = new Headers();
    headers.append('X-Orvane-Account', 'a1');
    headers.append('Accept', 'text/plain');
    headers.append('accept', 'application/json');
    expect(buildRequestRecord('/api/items?q=a%20b', { method: 'POST', headers, body: '{"a":1}' })).toEqual({
      path: '/api/items?q=a%20b',
      method: 'POST',
      headers: { 'x-orvane-account': 'a1', accept: 'text/plain, application/json' },
      body: '{"a":1}',
    });
    expect(buildRequestRecord('/api/me')).toEqual({ path: '/api/me', method: 'GET', headers: {}, body: null });
  });

  it('turns the host answer back into a response', async () => {
    const bridge = installFakeBridge(() => ({
      status: 201,
      headers: { 'content-type': 'application/json', 'x-orvane-account': 'a1' },
      body: '{"ok":true}',
    }));
    const response = await serviceFetch('/api/captures', { method: 'POST', body: '{"text":"x"}' });
    expect(bridge.invoke).toHaveBeenCalledWith('api_request', {
      request: { path: '/api/captures', method: 'POST', headers: {}, body: '{"text":"x"}' },
    });
    expect(response.status).toBe(201);
    expect(response.headers.get('X-Orvane-Account')).toBe('a1');
    expect(await response.json()).toEqual({ ok: true });
  });

  it.each([204, 205, 304])('gives an empty body for %i', async (status) => {
    installFakeBridge(() => ({ status, headers: {}, body: 'ignored' }));
    const response = await serviceFetch('/api/x', { method: 'DELETE' });
    expect(response.status).toBe(status);
    expect(await response.text()).toBe('');
  });

  it('translates a rejected invoke for English users, leaves it for Portuguese ones', async () => {
    installFakeBridge(() => {
      throw 'Não foi possível conectar ao Orvane. Confira sua conexão com a internet e tente novamente.';
    });
    await expect(serviceFetch('/api/me')).rejects.toThrow(
      'Could not connect to Orvane. Check your internet connection and try again.',
    );
    setCurrentLocale('pt-BR');
    await expect(serviceFetch('/api/me')).rejects.toThrow('Não foi possível conectar ao Orvane.');
  });

  it('never reaches the host when aborted before, and drops the answer when aborted during', async () => {
    let release!: () => void;
    const bridge = installFakeBridge(
      () => new Promise((resolve) => (release = () => resolve({ status: 200, headers: {}, body: '' }))),
    );
    const before = new AbortController();
    before.abort();
    await expect(serviceFetch('/api/me', { signal: before.signal })).rejects.toMatchObject({ name: 'AbortError' });
    expect(bridge.invoke).not.toHaveBeenCalled();

    const during = new AbortController();
    const call = serviceFetch('/api/me', { signal: during.signal });
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(1));
    during.abort();
    release();
    await expect(call).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' });
  });
});
