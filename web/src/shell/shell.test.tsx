import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEffect } from 'react';
import { LocaleProvider } from '../i18n/LocaleContext';
import { menuCommand } from '../platform/DesktopIntegration';
import { globalKeyCommand, isCurrentEntry, isOverviewPath, searchShortcutLabel } from './navigation';
import { ToastNotifier, useNotify, type Notify } from './toast';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('paths', () => {
  it.each([
    ['/', true],
    ['/inbox/', true],
    ['/inbox//', true],
    ['/references', true],
    ['/i/3', false],
    ['/settings/user', false],
    ['', true],
  ])('%j is an overview path: %s', (path, overview) => expect(isOverviewPath(path)).toBe(overview));

  it.each([
    ['/', '/', true],
    ['/', '/inbox', false],
    ['/next', '/next', true],
    ['/next', '/next/x', true],
    ['/people', '/people/7', true],
    ['/inbox', '/', false],
  ])('entry %s is current at %s: %s', (entry, path, current) => expect(isCurrentEntry(entry, path)).toBe(current));

  it.each([
    ['MacIntel', '⌘ K'],
    ['iPhone', '⌘ K'],
    ['iPad', '⌘ K'],
    ['Linux x86_64', 'Ctrl + K'],
    ['Win32', 'Ctrl + K'],
  ])('search shortcut on %s is %s', (platform, label) => expect(searchShortcutLabel(platform)).toBe(label));
});

describe('menu commands', () => {
  it.each([
    ['/settings/user', { kind: 'navigate', path: '/settings/user' }],
    ['/', { kind: 'navigate', path: '/' }],
    ['back', { kind: 'back' }],
    ['forward', { kind: 'forward' }],
    ['capture', { kind: 'event', name: 'orvane:capture' }],
    ['check-updates', { kind: 'event', name: 'orvane:check-updates' }],
  ])('%s → %j', (payload, command) => expect(menuCommand(payload)).toEqual(command));
});

describe('global keys', () => {
  const press = (init: KeyboardEventInit, target: EventTarget = document.body) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    let command: string | null = null;
    target.addEventListener('keydown', (e) => (command = globalKeyCommand(e as KeyboardEvent)), { once: true });
    target.dispatchEvent(event);
    return command;
  };

  it.each([
    [{ key: 'c' }, 'orvane:capture'],
    [{ key: '/' }, 'orvane:search'],
    [{ key: 'C', shiftKey: true }, null],
    [{ key: 'c', ctrlKey: true }, null],
    [{ key: 'c', metaKey: true }, null],
    [{ key: 'c', altKey: true }, null],
    [{ key: 'x' }, null],
  ])('%j → %s', (init, command) => expect(press(init)).toBe(command));

  it.each(['input', 'textarea', 'select'])('ignores keys typed into a %s', (tag) => {
    const field = document.createElement(tag);
    document.body.append(field);
    expect(press({ key: 'c' }, field)).toBeNull();
  });

  it.each([
    ['text', null],
    ['search', null],
    ['email', null],
    ['number', null],
    ['checkbox', 'orvane:capture'],
    ['radio', 'orvane:capture'],
    ['button', 'orvane:capture'],
  ])('an input of type %s → %s', (type, command) => {
    const field = document.createElement('input');
    field.type = type;
    document.body.append(field);
    expect(press({ key: 'c' }, field)).toBe(command);
  });

  it('ignores keys while a dialog is open or when already handled', () => {
    const editable = document.createElement('div');
    editable.contentEditable = 'true';
    document.body.append(editable);
    // jsdom does not compute isContentEditable; the attribute path is what browsers use.
    Object.defineProperty(editable, 'isContentEditable', { value: true });
    expect(press({ key: 'c' }, editable)).toBeNull();

    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    expect(press({ key: 'c' })).toBeNull();
    dialog.remove();

    const handled = new KeyboardEvent('keydown', { key: 'c', cancelable: true });
    handled.preventDefault();
    expect(globalKeyCommand(handled)).toBeNull();
  });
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
