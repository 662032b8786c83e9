import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { LocaleProvider } from '../i18n/LocaleContext';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { PluginsSection } from './PluginsSection';

const STATE = 'S'.repeat(43);
let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];
let wispr: Record<string, unknown>;
let google: Record<string, unknown>;
let wisprSync: () => unknown;

const callsTo = (url: string) => calls.filter((call) => call.url === url);
let shownSearch = '';

function Address() {
  shownSearch = useLocation().search;
  return null;
}

function renderAt(path: string) {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={[path]}>
        <LocaleProvider locale="en">
          <Address />
          <PluginsSection />
        </LocaleProvider>
      </MemoryRouter>
    </StrictMode>,
  );
}

// The dialog is a chunk of its own; load it before the clocks of the first test start.
beforeAll(async () => {
  await import('./PluginDialog');
}, 30_000);

beforeEach(() => {
  wispr = { id: 'wispr-flow', connected: false, available: true };
  google = { connected: false, available: true };
  wisprSync = () => ({ plugin: { ...wispr, connected: true }, result: { has_more: false } });
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
  stub.answer = (url) => {
    if (url === '/api/plugins') return { plugins: [wispr] };
    if (url === '/api/calendar/calendars') return { plugin: google, calendars: [] };
    if (url === '/api/plugins/google-calendar/finish') {
      google = { connected: true, available: true, account_name: 'me@example.com' };
      return {};
    }
    if (url === '/api/plugins/wispr-flow/finish') return { plugin: { ...wispr, connected: true, account_name: 'Ana' } };
    if (url === '/api/plugins/wispr-flow/sync') return wisprSync();
    if (url === '/api/agents') return { agents: [] };
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

describe('returning from a provider', () => {
  it('an address naming Google Calendar without a state opens its card and finishes nothing', async () => {
    renderAt('/settings/user?plugin=google-calendar');
    await screen.findByRole('heading', { name: 'Google Calendar' });
    await screen.findByRole('button', { name: /Connect Google Calendar/ });
    expect(calls.some((call) => call.url.endsWith('/finish'))).toBe(false);
    expect(screen.queryByText('The connection was cancelled or expired. Try connecting again.')).toBeNull();
  });

  it('a Google Calendar state is finished once, then the card reads the connection and the address is clean', async () => {
    renderAt(`/settings/user?tab=x&plugin=google-calendar&oauth=${STATE}`);
    await screen.findByText(/Connected · me@example.com/);
    expect(callsTo('/api/plugins/google-calendar/finish')).toHaveLength(1);
    expect(JSON.parse(String(callsTo('/api/plugins/google-calendar/finish')[0].init.body))).toEqual({ state: STATE });
    await waitFor(() => expect(shownSearch).toBe('?tab=x'));
  });

  it('a Google Calendar return with plugin_error never calls finish', async () => {
    renderAt(`/settings/user?plugin=google-calendar&oauth=${STATE}&plugin_error=1`);
    await screen.findByText('The connection was cancelled or expired. Try connecting again.');
    expect(callsTo('/api/plugins/google-calendar/finish')).toHaveLength(0);
    await waitFor(() => expect(shownSearch).toBe(''));
  });

  it('a Wispr Flow return without a state shows the cancelled message and drops the parameter', async () => {
    renderAt('/settings/user?plugin=wispr-flow');
    await screen.findByRole('heading', { name: 'Wispr Flow' });
    await screen.findByText('The connection was cancelled or expired. Try connecting again.');
    expect(callsTo('/api/plugins/wispr-flow/finish')).toHaveLength(0);
    await waitFor(() => expect(shownSearch).toBe(''));
  });

  it('a Wispr Flow return with a state and plugin_error still finishes, once, and shows the answer', async () => {
    renderAt(`/settings/user?plugin=wispr-flow&oauth=${STATE}&plugin_error=1`);
    await screen.findByText(/Connected · Ana/);
    expect(callsTo('/api/plugins/wispr-flow/finish')).toHaveLength(1);
    // The finish answer is the state: the plugin list is not read over it.
    expect(callsTo('/api/plugins')).toHaveLength(0);
    await waitFor(() => expect(shownSearch).toBe(''));
  });

  it('a failed finish shows the service message on the card', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, init });
        if (url === '/api/plugins/google-calendar/finish') {
          return new Response(JSON.stringify({ error: 'Não foi possível concluir a conexão com o Google Agenda.' }), {
            status: 400,
            headers: { 'Content-Type': 'application/json' },
          });
        }
        return new Response(JSON.stringify({ plugin: google, calendars: [] }), {
          headers: { 'Content-Type': 'application/json' },
        });
      }),
    );
    renderAt(`/settings/user?plugin=google-calendar&oauth=${STATE}`);
    await screen.findByText('Could not complete the Google Calendar connection.');
    expect(callsTo('/api/plugins/google-calendar/finish')).toHaveLength(1);
  });
});

describe('the plugin dialog', () => {
  it('opens on the chooser with the four plugins in order, each leading to its card and back', async () => {
    renderAt('/settings/user');
    fireEvent.click(screen.getByRole('button', { name: 'Open plugins' }));
    const choices = await screen.findAllByRole('button', { name: / · / });
    expect(choices.map((choice) => choice.getAttribute('aria-label'))).toEqual([
      'Google Calendar · Calendar and AI meeting preparation',
      'ChatGPT · Capture, organize and review your GTD',
      'Claude · Capture, organize and review your GTD',
      'Wispr Flow · Meetings, people and Inbox suggestions',
    ]);
    await waitFor(() => expect(document.activeElement).toBe(choices[0]));
    fireEvent.click(choices[2]);
    const title = await screen.findByRole('heading', { name: 'Claude' });
    await waitFor(() => expect(document.activeElement).toBe(title));
    expect(screen.getByText(/claude mcp add --transport http orvane http:\/\/localhost(:\d+)?\/mcp/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '← Plugins' }));
    await screen.findByRole('button', { name: /^ChatGPT · / });
  });

  it('two quick presses of Sync now run one loop, which goes on while more is waiting', async () => {
    wispr = { id: 'wispr-flow', connected: true, available: true };
    let passes = 0;
    wisprSync = () => {
      passes += 1;
      return {
        plugin: { ...wispr, result: { meetings: passes, people: 0, suggestions: 2 } },
        result: { has_more: passes < 3 },
      };
    };
    renderAt('/settings/user?plugin=wispr-flow&oauth=' + STATE);
    const sync = await screen.findByRole('button', { name: /Sync now/ });
    await waitFor(() => expect((sync as HTMLButtonElement).disabled).toBe(false));
    act(() => {
      sync.click();
      sync.click();
    });
    await screen.findByText('3 meetings · 0 new people · 2 Inbox suggestions');
    expect(callsTo('/api/plugins/wispr-flow/sync')).toHaveLength(3);
  });

  it('an unavailable Wispr Flow says so and offers no connection', async () => {
    wispr = { id: 'wispr-flow', connected: false, available: false };
    renderAt('/settings/user');
    fireEvent.click(screen.getByRole('button', { name: 'Open plugins' }));
    fireEvent.click(await screen.findByRole('button', { name: /^Wispr Flow · / }));
    await screen.findByText('This integration is not available yet. Try again later.');
    expect((screen.getByRole('button', { name: /Connect Wispr Flow/ }) as HTMLButtonElement).disabled).toBe(true);
  });
});
