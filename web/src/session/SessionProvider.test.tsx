import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { currentAccountId, setCurrentAccountId, setCurrentLocale } from '../api/context';
import { hardNavigate } from '../platform/adapter';
import { installFakeBridge, removeFakeBridge } from '../platform/fakeBridge';
import { SessionProvider } from './SessionProvider';
import { useSession } from './SessionContext';

vi.mock('../platform/adapter', async (original) => ({
  ...(await original<typeof import('../platform/adapter')>()),
  hardNavigate: vi.fn(),
}));

type Route = (init: RequestInit) => { status: number; body?: unknown; html?: boolean };
let routes: Record<string, Route>;
let sent: { path: string; init: RequestInit }[];

const ok = (body: unknown) => () => ({ status: 200, body });
const status =
  (code: number, body: unknown = { error: 'x' }) =>
  () => ({ status: code, body });
const ANA = { id: 'acc-1', name: 'Ana', email: 'ana@example.com', locale: 'pt-BR', timezone: 'America/Recife' };

beforeEach(() => {
  sent = [];
  routes = {};
  vi.mocked(hardNavigate).mockClear();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init: RequestInit) => {
      sent.push({ path, init });
      const key = `${init.method ?? 'GET'} ${path}`;
      const route = routes[key];
      if (!route)
        return new Response('{"error":"Rota não encontrada."}', {
          status: 404,
          headers: { 'Content-Type': 'application/json' },
        });
      const answer = route(init);
      return new Response(JSON.stringify(answer.body ?? {}), {
        status: answer.status,
        headers: { 'Content-Type': 'application/json' },
      });
    }),
  );
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setCurrentAccountId(null);
  setCurrentLocale('en');
});

function Who() {
  const { account, logout } = useSession();
  return (
    <div>
      <p>signed in as {account.name}</p>
      <button type="button" onClick={() => void logout().catch(() => {})}>
        sign out now
      </button>
    </div>
  );
}

describe('session check', () => {
  it('shows the sign-in page in access mode when config and me both answer 401', async () => {
    routes = { 'GET /api/auth/config': status(401), 'GET /api/me': status(401) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('Sign in with your approved email address.');
    expect(screen.getByRole('link', { name: /Sign in with Cloudflare Access/ }).getAttribute('href')).toBe('/');
  });

  it('shows the error view for a failing /api/me, with retry and sign-out', async () => {
    routes = {
      'GET /api/auth/config': ok({ mode: 'local' }),
      'GET /api/me': status(500, { error: 'Erro interno.' }),
    };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByRole('heading', { name: 'Could not sign in' });
    expect(screen.getByRole('alert').textContent).toBe('Internal error.');
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeTruthy();
    routes['GET /api/me'] = ok({ account: ANA });
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByText('signed in as Ana');
    expect(currentAccountId()).toBe('acc-1');
    expect(document.documentElement.lang).toBe('pt-BR');
  });

  it('drops the account on the session-expired event', async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': ok({ account: ANA }) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    act(() => {
      window.dispatchEvent(new Event('orvane:session-expired'));
    });
    await screen.findByRole('heading', { name: 'Your space, by email.' });
    expect(currentAccountId()).toBeNull();
    expect(document.documentElement.lang).toBe('en');
  });

  it('re-checks on focus and clears on 401, reloads "/" for another account', async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': ok({ account: ANA }) };
    const { unmount } = render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    routes['GET /api/me'] = ok({ account: { ...ANA, id: 'acc-2' } });
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(hardNavigate).toHaveBeenCalledWith('/'));
    unmount();

    routes['GET /api/me'] = ok({ account: ANA });
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    routes['GET /api/me'] = status(401);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await screen.findByRole('heading', { name: 'Your space, by email.' });
  });
});

describe('language of the native menu', () => {
  // On the desktop the service calls travel through the bridge; answer them from the same routes.
  function desktop() {
    return installFakeBridge((cmd, args) => {
      if (cmd !== 'api_request') return null;
      const request = args?.request as { path: string; method: string };
      const route = routes[`${request.method} ${request.path}`];
      const answer = route ? route({}) : { status: 404, body: { error: 'x' } };
      return {
        status: answer.status,
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(answer.body ?? {}),
      };
    });
  }
  const locales = (bridge: ReturnType<typeof desktop>) =>
    bridge.invoke.mock.calls
      .filter(([cmd]) => cmd === 'set_locale')
      .map(([, args]) => (args as { locale: string }).locale);

  it("follows the sign-in page's choice before anyone signs in", async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': status(401) };
    const bridge = desktop();
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByRole('heading', { name: 'Your space, by email.' });
    fireEvent.click(screen.getByRole('button', { name: 'PT: Português' }));
    await screen.findByRole('heading', { name: 'Seu espaço, por e-mail.' });
    await waitFor(() => expect(locales(bridge)).toEqual(['en', 'pt-BR']));
    expect(document.documentElement.lang).toBe('pt-BR');
  });

  it("switches to the account's language once signed in", async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': ok({ account: ANA }) };
    const bridge = desktop();
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    await waitFor(() => expect(locales(bridge)).toEqual(['en', 'pt-BR']));
  });
});

describe('notices from other pages', () => {
  it.each([
    ['/inbox', '/'],
    ['/connect/claude?response_type=code&state=s', '/connect/claude?response_type=code&state=s'],
  ])('"changed" on %s clears the session and reloads %s', async (path, target) => {
    window.history.replaceState(null, '', path);
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': ok({ account: ANA }) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    const other = new BroadcastChannel('orvane-session');
    other.postMessage('changed');
    other.close();
    await waitFor(() => expect(hardNavigate).toHaveBeenCalledWith(target));
    expect(currentAccountId()).toBeNull();
    window.history.replaceState(null, '', '/');
  });

  it('a profile notice for this account reads the account again and applies its language', async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'local' }), 'GET /api/me': ok({ account: ANA }) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    await screen.findByText('signed in as Ana');
    routes['GET /api/me'] = ok({ account: { ...ANA, name: 'Ana Lima', locale: 'en' } });
    const other = new BroadcastChannel('orvane-session');
    other.postMessage({ type: 'profile', id: 'someone-else' });
    other.postMessage({ type: 'profile', id: 'acc-1' });
    other.close();
    await screen.findByText('signed in as Ana Lima');
    expect(document.documentElement.lang).toBe('en');
    expect(sent.filter((entry) => entry.path === '/api/me')).toHaveLength(2);
  });
});

describe('sign-out', () => {
  it('in access mode makes no service call and goes to the gateway logout', async () => {
    routes = { 'GET /api/auth/config': ok({ mode: 'access' }), 'GET /api/me': ok({ account: ANA }) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'sign out now' }));
    await waitFor(() => expect(hardNavigate).toHaveBeenCalledWith('/cdn-cgi/access/logout'));
    expect(sent.some((entry) => entry.path === '/api/auth/logout')).toBe(false);
  });

  it('keeps the user signed in when the logout call fails', async () => {
    routes = {
      'GET /api/auth/config': ok({ mode: 'email' }),
      'GET /api/me': ok({ account: ANA }),
      'POST /api/auth/logout': status(503),
    };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'sign out now' }));
    await waitFor(() => expect(sent.some((entry) => entry.path === '/api/auth/logout')).toBe(true));
    expect(screen.getByText('signed in as Ana')).toBeTruthy();
    expect(hardNavigate).not.toHaveBeenCalled();
    expect(currentAccountId()).toBe('acc-1');
  });
});

describe('sign-in page', () => {
  const signedOut = (mode: string) => ({
    'GET /api/auth/config': ok({ mode }),
    'GET /api/me': status(401),
  });

  it('refuses an expired code on the page without calling the service', async () => {
    routes = {
      ...signedOut('local'),
      'POST /api/auth/challenges': ok({
        id: 'ch1',
        email: 'a@b.c',
        expires_at: '2000-01-01T00:00:00Z',
        local_code: '123456',
      }),
    };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    fireEvent.change(await screen.findByLabelText('Email'), { target: { value: 'a@b.c' } });
    fireEvent.submit(screen.getByRole('button', { name: 'Continue' }).closest('form')!);
    await screen.findByText('123456');
    fireEvent.change(screen.getByLabelText('Access code'), { target: { value: '12ab34-56' } });
    expect((screen.getByLabelText('Access code') as HTMLInputElement).value).toBe('123456');
    fireEvent.submit(screen.getByRole('button', { name: 'Sign in' }).closest('form')!);
    await screen.findByText('Your code has expired. Get a new code.');
    expect(sent.some((entry) => entry.path === '/api/auth/login')).toBe(false);
  });

  it('in e-mail mode keeps "Get a new code" disabled for 60 s, showing the seconds left', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const later = new Date(Date.now() + 600_000).toISOString();
    routes = {
      ...signedOut('email'),
      'POST /api/auth/challenges': ok({ id: 'ch1', email: 'a@b.c', expires_at: later }),
    };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    fireEvent.change(await screen.findByLabelText('Email'), { target: { value: 'a@b.c' } });
    fireEvent.submit(screen.getByRole('button', { name: 'Continue' }).closest('form')!);
    const resend = await screen.findByRole('button', { name: /Get a new code/ });
    expect(screen.getByText('We sent a code to your email. Check your spam folder too.')).toBeTruthy();
    expect(resend.textContent).toBe('Get a new code (60s)');
    expect((resend as HTMLButtonElement).disabled).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(59_000);
    });
    expect(resend.textContent).toBe('Get a new code (1s)');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(resend.textContent).toBe('Get a new code');
    expect((resend as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [400, false, 'Enter a valid email address.'],
    [429, false, 'Wait a few minutes before requesting another code.'],
    [503, false, 'Could not send the email. Wait a minute and try again.'],
    [403, false, 'This account is unavailable.'],
    [500, false, 'Could not sign in. Please try again.'],
  ])('maps a %i answer to the code request (challenge %s) to its text', async (code, _challenge, text) => {
    routes = { ...signedOut('email'), 'POST /api/auth/challenges': status(code) };
    render(
      <SessionProvider>
        <Who />
      </SessionProvider>,
    );
    fireEvent.change(await screen.findByLabelText('Email'), { target: { value: 'a@b.c' } });
    fireEvent.submit(screen.getByRole('button', { name: 'Continue' }).closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toBe(text);
  });
});
