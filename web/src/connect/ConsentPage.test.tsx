import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { installFakeBridge, removeFakeBridge } from '../platform/fakeBridge';
import { SessionContext } from '../session/SessionContext';
import type { Account } from '../session/api';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import ConsentPage from './ConsentPage';

const navigateAway = vi.hoisted(() => vi.fn(async (url: string) => void url));
vi.mock('../platform/adapter', async (original) => ({
  ...(await original<typeof import('../platform/adapter')>()),
  navigateAway,
}));

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];
let prepared: Record<string, unknown> | null;

const QUERY = '?response_type=code&client_id=c1&state=xyz';
const account = (locale: string): Account => ({
  id: 'acc-1',
  name: 'Ana Lima',
  email: 'ana@example.com',
  locale,
  timezone: 'America/Sao_Paulo',
});

function renderConsent(locale = 'en', path = `/connect/claude${QUERY}`) {
  const session = { account: account(locale), logout: async () => {}, updateAccount: () => {} };
  return render(
    <StrictMode>
      <SessionContext.Provider value={session}>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/connect/claude" element={<ConsentPage assistant="Claude" />} />
            <Route path="/connect/chatgpt" element={<ConsentPage assistant="ChatGPT" />} />
            <Route path="/settings/user" element={<p>settings page</p>} />
          </Routes>
        </MemoryRouter>
      </SessionContext.Provider>
    </StrictMode>,
  );
}

const bodyOf = (call: FetchCall) => JSON.parse(String(call.init.body));
const callsTo = (url: string) => calls.filter((call) => call.url === url);

beforeEach(() => {
  navigateAway.mockClear();
  prepared = {
    request_id: 'r1',
    client_name: 'Claude Code',
    scopes: ['orvane:read', 'orvane:write'],
    callback_host: 'localhost:33418',
  };
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
  stub.answer = (url) => {
    if (url === '/api/mcp-oauth/prepare') return prepared;
    if (url === '/api/mcp-oauth/finish') return { redirect_url: 'http://localhost:33418/callback?code=abc&state=xyz' };
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

describe('consent page', () => {
  it('names the registered client in the heading and its card in the way to disconnect', async () => {
    renderConsent();
    expect(screen.getByRole('status').textContent).toBe('Preparing your connection…');
    await screen.findByRole('heading', { name: 'Connect Orvane to Claude Code' });
    expect(screen.getByText('Authorize Claude Code to use your personal GTD space.')).toBeTruthy();
    expect(
      screen.getByText(
        'You can disconnect Claude Code in config → user → Plugins → Claude. Your autonomy rules still apply.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('Return to: localhost:33418')).toBeTruthy();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    expect(screen.getByText('Ana Lima').tagName).toBe('STRONG');
    // The whole query string goes to the service, with its "?"; StrictMode's second run does not prepare again.
    expect(callsTo('/api/mcp-oauth/prepare').map(bodyOf)).toEqual([{ authorization: QUERY }]);
  });

  it('speaks the account language and lists only reading without the write scope', async () => {
    prepared = { ...prepared, client_name: 'ChatGPT', scopes: ['orvane:read'] };
    renderConsent('pt-BR', `/connect/chatgpt${QUERY}`);
    await screen.findByRole('heading', { name: 'Conectar Orvane ao ChatGPT' });
    const abilities = (await screen.findAllByRole('listitem')).map((item) => item.textContent);
    expect(abilities).toEqual([
      'Consultar suas capturas, ações, projetos, goals, pessoas, reuniões, notas e revisões.',
    ]);
    expect(screen.getByText(/em config → user → Plugins → ChatGPT\./)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Autorizar conexão →' })).toBeTruthy();
  });

  it.each([
    ['Authorize connection →', true],
    ['Cancel', false],
  ])('%s finishes with allow=%s and follows the returned address', async (label, allow) => {
    renderConsent();
    fireEvent.click(await screen.findByRole('button', { name: label }));
    await waitFor(() => expect(navigateAway).toHaveBeenCalledTimes(1));
    expect(navigateAway).toHaveBeenCalledWith('http://localhost:33418/callback?code=abc&state=xyz');
    expect(callsTo('/api/mcp-oauth/finish').map(bodyOf)).toEqual([{ request_id: 'r1', allow }]);
  });

  it('an unusable request shows only the expired message and the way back, not the service text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, init });
        return new Response(JSON.stringify({ error: 'invalid_request: unknown client' }), {
          status: 400,
          headers: { 'Content-Type': 'application/json' },
        });
      }),
    );
    renderConsent();
    await screen.findByText(
      'This connection request is unavailable or expired. Start the connection again from Claude.',
    );
    expect(screen.queryByText(/unknown client/)).toBeNull();
    expect(screen.getByRole('link', { name: 'Back to Orvane' }).getAttribute('href')).toBe('/settings/user');
    expect(screen.queryByRole('button', { name: /Authorize/ })).toBeNull();
  });

  it('on the desktop, which stays open, the page goes on to the settings once the browser has the address', async () => {
    // The host carries the service calls: the same answers, through its api_request command.
    installFakeBridge((cmd, args) => {
      if (cmd !== 'api_request') return null;
      const { path } = (args as { request: { path: string } }).request;
      const body =
        path === '/api/mcp-oauth/prepare'
          ? prepared
          : { redirect_url: 'http://localhost:33418/callback?code=abc&state=xyz' };
      return { status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
    });
    try {
      renderConsent();
      fireEvent.click(await screen.findByRole('button', { name: 'Authorize connection →' }));
      await screen.findByText('settings page');
      expect(navigateAway).toHaveBeenCalledWith('http://localhost:33418/callback?code=abc&state=xyz');
    } finally {
      removeFakeBridge();
    }
  });

  it('a failed decision replaces the page with the error view', async () => {
    renderConsent();
    const allow = await screen.findByRole('button', { name: 'Authorize connection →' });
    stub.answer = () => {
      throw new Error('gone');
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(
        async () => new Response('{"error":"x"}', { status: 410, headers: { 'Content-Type': 'application/json' } }),
      ),
    );
    fireEvent.click(allow);
    await screen.findByRole('link', { name: 'Back to Orvane' });
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    expect(navigateAway).not.toHaveBeenCalled();
  });
});
