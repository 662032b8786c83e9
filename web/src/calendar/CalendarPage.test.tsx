import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { todayIn } from '../items/dates';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { renderInApp } from '../testing/render';
import CalendarPage from './CalendarPage';
import { calendarWindow } from './month';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];
let plugin: Record<string, unknown>;

const ZONE = 'America/Sao_Paulo';
const syncCalls = () => calls.filter((call) => call.url === '/api/plugins/google-calendar/sync');

beforeEach(() => {
  plugin = { connected: true, available: true, last_synced_at: null };
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
  stub.answer = (url) => {
    if (url === '/api/calendar/calendars') {
      return { plugin, calendars: [{ id: 'c1', title: 'Work', selected: true, available: true }] };
    }
    if (url.startsWith('/api/calendar/events?')) return { events: [] };
    if (url === '/api/plugins/google-calendar/sync') return { result: { has_more: false } };
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const renderPage = () =>
  renderInApp(
    <CalendarPage />,
    // The test renders in English with the default zone.
    { locale: 'en', path: '/calendar' },
  );

describe('calendar page states', () => {
  it.each([
    [{ connected: false, available: true }, false],
    [{ connected: false, available: false }, true],
  ])('%j links to the plugin card', async (state, notConfigured) => {
    plugin = state;
    renderPage();
    const link = await screen.findByRole('link', { name: 'Connect Google Calendar' });
    expect(link.getAttribute('href')).toBe('/settings/user?plugin=google-calendar');
    expect(screen.queryByText('Google Calendar has not been configured in this environment yet.') !== null).toBe(
      notConfigured,
    );
    expect(calls.some((call) => call.url.startsWith('/api/calendar/events'))).toBe(false);
    expect(syncCalls()).toHaveLength(0);
  });

  it('shows the service error in the reader language and the has-more hint', async () => {
    plugin = { ...plugin, last_error: 'Reconecte o Google Agenda para continuar.', result: { has_more: true } };
    stub.answer = ((base) => (url: string, init: RequestInit) =>
      url.endsWith('/sync') ? { result: { has_more: false } } : base(url, init))(stub.answer);
    renderPage();
    expect((await screen.findByRole('alert')).textContent).toBe('Reconnect Google Calendar to continue.');
    expect(screen.getByText(/More events are waiting to load/)).toBeTruthy();
  });
});

describe('month navigation', () => {
  it('reads the shown month and stops at the window edges', async () => {
    const today = todayIn(ZONE);
    const window = calendarWindow(today);
    renderPage();
    await screen.findByRole('button', { name: 'Next month' });
    await waitFor(() => expect(calls.some((call) => call.url.startsWith('/api/calendar/events?'))).toBe(true));
    const first = calls.find((call) => call.url.startsWith('/api/calendar/events?'));
    expect(first?.url).toBe(`/api/calendar/events?from=${today.slice(0, 7)}-01&to=${lastOfMonth(today)}`);

    const next = screen.getByRole('button', { name: 'Next month' });
    for (let step = 0; step < 8 && !(next as HTMLButtonElement).disabled; step += 1) fireEvent.click(next);
    expect((next as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('button', { pressed: true, name: /, \d+$/ }).getAttribute('aria-label')).toMatch(
      new RegExp(`${Number(window.last.slice(8))}`),
    );
    // Days past the window are disabled, days inside are not.
    const days = screen.getAllByRole('button', { name: /, \d+$/ }) as HTMLButtonElement[];
    const last = Number(window.last.slice(8));
    days.forEach((button) => expect(button.disabled).toBe(Number(button.textContent) > last));

    fireEvent.click(screen.getByRole('button', { name: 'today' }));
    expect(screen.getByRole('button', { name: 'today' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('synchronisation on the page', () => {
  it('syncs once on open and again on focus only after three minutes', async () => {
    renderPage();
    await waitFor(() => expect(syncCalls()).toHaveLength(1));
    // The state is read again once the sync has finished.
    await waitFor(() => expect(calls.filter((call) => call.url === '/api/calendar/calendars')).toHaveLength(2));
    await screen.findByRole('button', { name: 'refresh' });
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(syncCalls()).toHaveLength(1);
    const start = Date.now();
    vi.spyOn(Date, 'now').mockReturnValue(start + 180_001);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(syncCalls()).toHaveLength(2));
  });
});

function lastOfMonth(date: string): string {
  const [year, month] = date.split('-').map(Number);
  const day = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return `${date.slice(0, 7)}-${String(day).padStart(2, '0')}`;
}
