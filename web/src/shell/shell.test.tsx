import { cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { menuCommand } from './DesktopIntegration';
import { globalKeyCommand, isCurrentEntry, searchShortcutLabel } from './navigation';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('paths', () => {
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
