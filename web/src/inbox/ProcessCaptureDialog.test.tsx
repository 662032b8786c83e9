import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item } from '../items/api';
import { deferred } from '../testing/deferred';
import { renderInApp } from '../testing/render';
import { ToastNotifier } from '../ui/toast';
import { ProcessCaptureDialog } from './ProcessCaptureDialog';

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

let suggestion: ReturnType<typeof deferred<Response>>;
let processed: ReturnType<typeof deferred<Response>>;
const posted: unknown[] = [];

beforeEach(() => {
  posted.length = 0;
  suggestion = deferred<Response>();
  processed = deferred<Response>();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      if (url === '/api/captures/c%2F1/suggest') return suggestion.promise;
      if (url === '/api/captures/c%2F1/process') {
        posted.push(JSON.parse(String(init.body)));
        return processed.promise;
      }
      if (url.startsWith('/api/tags')) return json({ tags: [] });
      return json({ error: `unexpected ${url}` }, 500);
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const capture: Item = {
  id: 'c/1',
  type: 'capture',
  title: 'contract from Ana',
  status: 'inbox',
  revision: 3,
  content: 'contract from Ana by friday',
  tags: ['work'],
  people: [
    { person_id: 'p-bob', role: 'responsible' },
    { person_id: 'p-eva', role: 'requester' },
  ],
};
const people: Item[] = [
  { id: 'p-ana', type: 'person', title: 'Ana', status: 'active' },
  { id: 'p-bob', type: 'person', title: 'Bob', status: 'active' },
];

function open() {
  const onDone = vi.fn();
  renderInApp(
    <ToastNotifier>
      <ProcessCaptureDialog capture={capture} people={people} today="2025-03-12" onClose={vi.fn()} onDone={onDone} />
    </ToastNotifier>,
    { locale: 'en' },
  );
  const dialog = screen.getByRole('dialog', { name: 'Process capture' });
  const key = (key: string, init: KeyboardEventInit = {}) =>
    fireEvent.keyDown(document.activeElement ?? dialog, { key, ...init });
  return { dialog, onDone, key };
}

const pressed = (dialog: HTMLElement) =>
  Array.from(dialog.querySelectorAll('.process-destinations button[aria-pressed="true"]')).map(
    (button) => button.querySelector('.modal-action-label')?.textContent,
  );
const titleBox = () => screen.getByRole('textbox', { name: 'Title' }) as HTMLInputElement;

describe('ProcessCaptureDialog', () => {
  it('offers the suggestion untouched; accepting sends one waiting item with the chosen owner', async () => {
    const { dialog, onDone, key } = open();
    expect(dialog.querySelector('.process-source')?.textContent).toBe('contract from Ana by friday');
    expect(dialog.querySelector('form.draft')).toBeNull();
    await act(async () =>
      suggestion.resolve(json({ type: 'waiting', title: 'Contract', due_date: '2025-03-14', person_id: 'p-ana' })),
    );
    expect(pressed(dialog)).toEqual(['Waiting']);
    expect(titleBox().value).toBe('Contract');
    expect(screen.getByRole('combobox', { name: 'Owner' })).toHaveProperty('value', 'p-ana');
    expect(screen.getByRole('button', { name: /Discard suggestion/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Accept and process/ })).toBeTruthy();

    key('Enter', { ctrlKey: true });
    expect(posted).toEqual([
      {
        resolution: 'items',
        items: [
          {
            type: 'waiting',
            title: 'Contract',
            content: 'contract from Ana by friday',
            tags: ['work'],
            due_date: '2025-03-14',
            follow_up_date: null,
            waiting_since: '2025-03-12',
            people: [
              { id: 'p-eva', role: 'requester' },
              { id: 'p-ana', role: 'responsible' },
            ],
          },
        ],
      },
    ]);
    // While the call runs every command of the dialog waits.
    const commands = Array.from(dialog.querySelectorAll<HTMLButtonElement>('button[data-modal-command]'));
    expect(commands).toHaveLength(10);
    expect(commands.every((button) => button.disabled)).toBe(true);
    expect(screen.getByRole('button', { name: 'remove' })).toHaveProperty('disabled', true);
    await act(async () => processed.resolve(json({ warnings: [], created: [{ id: 'n1' }] })));
    expect(await screen.findByText('Capture processed into 1 item(s).')).toBeTruthy();
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('a suggestion that arrives after the user chose keeps out of the draft', async () => {
    const { dialog, key } = open();
    key('3');
    expect(pressed(dialog)).toEqual(['Someday']);
    await act(async () => suggestion.resolve(json({ type: 'project', title: 'Sign the contract' })));
    expect(pressed(dialog)).toEqual(['Someday']);
    expect(titleBox().value).toBe('contract from Ana');
    expect(screen.queryByRole('button', { name: /Discard suggestion/ })).toBeNull();
    expect(screen.getByRole('button', { name: /^Process/ })).toBeTruthy();
  });

  it('a failed suggestion offers the default draft; an edit turns "accept" into "process"', async () => {
    const { dialog } = open();
    await act(async () => suggestion.resolve(json({ error: 'falhou' }, 500)));
    expect(pressed(dialog)).toEqual(['Next']);
    expect(screen.getByRole('button', { name: /Accept and process/ })).toBeTruthy();
    fireEvent.change(titleBox(), { target: { value: 'Read the contract' } });
    expect(screen.queryByRole('button', { name: /Accept and process/ })).toBeNull();
    expect(screen.getByRole('button', { name: /^Process/ })).toBeTruthy();
  });

  it('discarding the suggestion leaves no draft and no primary button; "x" resolves the capture', async () => {
    const { dialog, onDone, key } = open();
    await act(async () => suggestion.resolve(json({ type: 'action', title: 'Contract' })));
    fireEvent.click(screen.getByRole('button', { name: /Discard suggestion/ }));
    await act(() => new Promise<void>((resolve) => window.requestAnimationFrame(() => resolve())));
    expect(dialog.querySelector('form.draft')).toBeNull();
    expect(screen.queryByRole('button', { name: /Process$|Accept/ })).toBeNull();
    expect(document.activeElement?.textContent).toContain('Next');
    expect(pressed(dialog)).toEqual([]);
    key('x');
    expect(posted).toEqual([{ resolution: 'done' }]);
    await act(async () => processed.resolve(json({})));
    expect(await screen.findByText('Capture resolved.')).toBeTruthy();
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('a failed process keeps the dialog and its draft', async () => {
    const { dialog, onDone, key } = open();
    await act(async () => suggestion.resolve(json({ type: 'project', title: 'Contract' })));
    fireEvent.change(screen.getByRole('textbox', { name: 'Expected outcome' }), { target: { value: 'Signed' } });
    key('Enter', { ctrlKey: true });
    expect(posted).toMatchObject([{ items: [{ type: 'project', outcome: 'Signed', follow_up_date: null }] }]);
    await act(async () => processed.resolve(json({ error: 'Captura já processada.' }, 409)));
    const toast = await screen.findByText(/Captura já processada|already processed/i);
    expect(toast.className).toContain('toast-error');
    expect(onDone).not.toHaveBeenCalled();
    expect(dialog.isConnected).toBe(true);
    expect(titleBox().value).toBe('Contract');
    expect(pressed(dialog)).toEqual(['Project']);
  });
});
