import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import { LocaleProvider } from '../i18n/LocaleContext';
import { ToastNotifier, useNotify, type Notify } from './toast';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('toasts', () => {
  function Fire({ onReady }: { onReady: (notify: Notify) => void }) {
    const notify = useNotify();
    useEffect(() => onReady(notify), [notify, onReady]);
    return null;
  }

  it('show translated in a polite live region and leave 4200 ms after each was fired', () => {
    vi.useFakeTimers();
    let notify!: Notify;
    render(
      <LocaleProvider locale="en">
        <ToastNotifier>
          <Fire onReady={(fn) => (notify = fn)} />
        </ToastNotifier>
      </LocaleProvider>,
    );
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');

    act(() => notify('Captura não encontrada.', 'error'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => notify('Salvo em Downloads: orvane.json'));
    expect(Array.from(region.children, (el) => el.textContent)).toEqual([
      'Capture not found.',
      'Saved in Downloads: orvane.json',
    ]);
    expect(region.children[0].className).toContain('toast-error');

    act(() => vi.advanceTimersByTime(3199));
    expect(region.children).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(Array.from(region.children, (el) => el.textContent)).toEqual(['Saved in Downloads: orvane.json']);
    act(() => vi.advanceTimersByTime(1000));
    expect(region.children).toHaveLength(0);
  });
});
