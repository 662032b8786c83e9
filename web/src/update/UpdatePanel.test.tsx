import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../platform/fakeBridge';
import { deferred } from '../testing/deferred';

// The panel uses the page's one store; each test starts from a fresh module graph.
async function loadPanel() {
  vi.resetModules();
  return (await import('./UpdatePanel')).UpdatePanel;
}

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge(async (cmd, args) => {
    switch (cmd) {
      case 'plugin:updater|check':
        return { rid: 7, version: '0.2.0', currentVersion: '0.1.10', body: 'Faster sync.' };
      case 'plugin:updater|download_and_install': {
        const channel = String(args?.onEvent);
        bridge.emit(channel, { event: 'Started', data: { contentLength: 100 } });
        bridge.emit(channel, { event: 'Progress', data: { chunkLength: 100 } });
        bridge.emit(channel, { event: 'Finished' });
        return null;
      }
      case 'plugin:resources|close':
        return null;
      case 'plugin:process|restart':
        throw 'restart refused';
      default:
        return null;
    }
  });
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe('UpdatePanel on the desktop', () => {
  it('offers, installs, fails to restart, sets the ready card aside and brings it back from the menu', async () => {
    const UpdatePanel = await loadPanel();
    render(<UpdatePanel />);
    await screen.findByText('Orvane 0.2.0 is available');
    expect(screen.getByText('Update now and restart when you finish your work.')).toBeTruthy();
    expect(screen.getByText('Faster sync.')).toBeTruthy();
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:updater|check', { timeout: 15000 });

    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    await screen.findByText('Update installed');
    expect(screen.getByText('Restart Orvane to use version 0.2.0. Save your edits before restarting.')).toBeTruthy();
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:resources|close', { rid: 7 });

    fireEvent.click(screen.getByRole('button', { name: 'Restart now' }));
    await screen.findByText('Could not restart. Close and reopen the app.');

    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('complementary')).toBeNull();

    await waitFor(() => expect(bridge.listen).toHaveBeenCalledWith('orvane:menu', expect.any(Function)));
    act(() => bridge.emit('orvane:menu', 'check-updates'));
    await screen.findByText('Update installed');
    // Checks are ignored once an update is installed.
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:updater|check')).toHaveLength(1);
  });

  it('"Later" on an available update hides the card; the menu shows it again without a new check', async () => {
    const UpdatePanel = await loadPanel();
    render(<UpdatePanel />);
    fireEvent.click(await screen.findByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('complementary')).toBeNull();
    await waitFor(() => expect(bridge.listen).toHaveBeenCalled());
    act(() => bridge.emit('orvane:menu', 'check-updates'));
    await screen.findByText('Orvane 0.2.0 is available');
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:updater|check')).toHaveLength(1);
  });

  it('runs an automatic check every six hours only while the page is visible', async () => {
    vi.useFakeTimers();
    try {
      bridge.invoke.mockImplementation(async (cmd: string) => (cmd === 'plugin:updater|check' ? null : null));
      const UpdatePanel = await loadPanel();
      // Load the host wrappers up front so each check settles without real waiting.
      await import('../platform/host/updater');
      render(<UpdatePanel />);
      const checks = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:updater|check').length;
      await vi.waitFor(() => expect(checks()).toBe(1));
      const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
      await vi.advanceTimersByTimeAsync(21_600_000);
      expect(checks()).toBe(1);
      visibility.mockReturnValue('visible');
      await vi.advanceTimersByTimeAsync(21_600_000);
      await vi.waitFor(() => expect(checks()).toBe(2));
      expect(screen.queryByRole('complementary')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('UpdatePanel during an automatic check', () => {
  it.each([
    ['finds nothing', null, null],
    ['fails', new Error('offline'), null],
    ['finds an update', { rid: 3, version: '0.3.0', currentVersion: '0.1.10' }, 'Orvane 0.3.0 is available'],
  ])('shows the busy card while it runs, then the outcome when it %s', async (_, outcome, title) => {
    const answer = deferred<unknown>();
    bridge.invoke.mockImplementation(async (cmd: string) => (cmd === 'plugin:updater|check' ? answer.promise : null));
    const UpdatePanel = await loadPanel();
    render(<UpdatePanel />);
    const card = await screen.findByRole('complementary', { name: 'App updates' });
    expect(screen.getByText('Checking for updates…')).toBeTruthy();
    expect(card.getAttribute('aria-busy')).toBe('true');
    // A running check offers no close button.
    expect(screen.queryByRole('button')).toBeNull();

    await waitFor(() => expect(bridge.invoke).toHaveBeenCalledWith('plugin:updater|check', { timeout: 15000 }));
    await act(async () => {
      if (outcome instanceof Error) answer.reject(outcome);
      else answer.resolve(outcome);
    });
    if (title) {
      await screen.findByText(title);
    } else {
      // An automatic check that finds nothing, or fails, leaves no card behind.
      await waitFor(() => expect(screen.queryByRole('complementary')).toBeNull());
    }
  });
});

describe('UpdatePanel in a browser', () => {
  it('shows nothing and checks nothing', async () => {
    removeFakeBridge();
    const UpdatePanel = await loadPanel();
    const { container } = render(<UpdatePanel />);
    await act(async () => {});
    expect(container.innerHTML).toBe('');
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
