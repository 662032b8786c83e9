import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { renderInApp } from '../testing/render';
import { GoogleCalendarCard, GOOGLE_POLL_MS } from './GoogleCalendarCard';

let calls: FetchCall[];
let reads: Record<string, unknown>[];

const stateReads = () => calls.filter((call) => call.url === '/api/calendar/calendars' && !call.init.method);
const calendars = [
  { id: 'work', title: 'Work', selected: true, available: true },
  { id: 'home', title: 'Home', selected: false, available: true },
];

beforeEach(() => {
  const stub = stubFetch();
  calls = stub.calls;
  reads = [];
  setCurrentAccountId('acc-1');
  stub.answer = (url, init) => {
    if (url === '/api/calendar/calendars' && !init.method) {
      return { plugin: reads.length > 1 ? reads.shift() : reads[0], calendars };
    }
    if (url === '/api/plugins/google-calendar/sync') return { result: { has_more: false } };
    return {};
  };
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const renderCard = () =>
  renderInApp(<GoogleCalendarCard titleRef={createRef()} returned={{ running: false, error: null }} />, {
    locale: 'en',
  });

describe('Google Calendar card', () => {
  it('while the service syncs, Sync now waits and the card looks again every few seconds until it is done', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    reads = [
      { connected: true, available: true, syncing: true },
      { connected: true, available: true, syncing: true },
      { connected: true, available: true, syncing: false },
    ];
    renderCard();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    const sync = screen.getByRole('button', { name: /Sync now/ }) as HTMLButtonElement;
    expect(sync.disabled).toBe(true);
    expect(stateReads()).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(GOOGLE_POLL_MS - 10);
    });
    expect(stateReads()).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20);
    });
    expect(stateReads()).toHaveLength(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(GOOGLE_POLL_MS + 10);
    });
    expect(stateReads()).toHaveLength(3);
    expect((screen.getByRole('button', { name: /Sync now/ }) as HTMLButtonElement).disabled).toBe(false);
    // Done: no more reads.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(GOOGLE_POLL_MS * 3);
    });
    expect(stateReads()).toHaveLength(3);
  });

  it('offers to save as soon as a calendar is ticked, and unticking all saves an empty list', async () => {
    reads = [{ connected: true, available: true }];
    renderCard();
    const work = await screen.findByRole('checkbox', { name: 'Work' });
    expect(screen.queryByRole('button', { name: 'Save calendars' })).toBeNull();
    fireEvent.click(work);
    fireEvent.click(screen.getByRole('button', { name: 'Save calendars' }));
    await screen.findByRole('button', { name: /Sync now/ });
    await vi.waitFor(() => expect(calls.some((call) => call.url === '/api/plugins/google-calendar/sync')).toBe(true));
    const saved = calls.find((call) => call.url === '/api/calendar/calendars' && call.init.method === 'PUT');
    expect(JSON.parse(String(saved?.init.body))).toEqual({ ids: [] });
  });
});
