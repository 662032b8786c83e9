import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../../testing/fetchStub';
import { renderInApp } from '../../testing/render';
import { ToastNotifier } from '../../ui/toast';
import { ItemPage } from './ItemPage';
import type { ItemDetail } from './model';

function Where() {
  const location = useLocation();
  return <output data-testid="where">{`${location.pathname} ${location.key}`}</output>;
}

let stub: ReturnType<typeof stubFetch>;
let stored: ItemDetail;

beforeEach(() => {
  stub = stubFetch();
  stub.answer = (url) => {
    if (url.startsWith('/api/people')) return { items: [{ id: 'u1', type: 'person', title: 'Ana', status: 'open' }] };
    if (url.startsWith('/api/items?')) return { items: [], has_more: false };
    if (url.startsWith('/api/items/')) return { item: stored };
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function show(item: ItemDetail, locale = 'pt-BR') {
  stored = item;
  return renderInApp(
    <ToastNotifier>
      <Routes>
        <Route path="/i/:id" element={<ItemPage />} />
        <Route path="/reviews/:id" element={<p>review page</p>} />
      </Routes>
      <Where />
    </ToastNotifier>,
    { locale, path: `/i/${encodeURIComponent(item.id)}` },
  );
}

const base = (fields: Partial<ItemDetail>): ItemDetail => ({
  id: 'p1',
  type: 'project',
  title: 'Mudança',
  status: 'active',
  revision: 3,
  ...fields,
});

const barButtons = () =>
  Array.from(document.querySelectorAll('.page-bar-actions button')).map((button) => button.textContent);

describe('item page', () => {
  it('sends a review to its own page, replacing the history entry', async () => {
    show(base({ id: 'r/1', type: 'review', title: 'Semana' }));
    await screen.findByText('review page');
    expect(screen.getByTestId('where').textContent).toMatch(/^\/reviews\/r%2F1 /);
    // The item request went out with the id encoded.
    expect(stub.calls[0].url).toBe('/api/items/r%2F1');
  });

  it.each([
    ['paused project', { status: 'paused' }, ['Concluir', 'Cancelar', 'Pausar', 'Retomar']],
    ['active project', { status: 'active' }, ['Concluir', 'Cancelar', 'Pausar']],
    ['closed project', { status: 'archived' }, ['Reabrir', 'Arquivar']],
    ['suggested action', { type: 'action', status: 'suggested' }, ['Adotar', 'Concluir', 'Cancelar']],
    ['closed note', { type: 'note', status: 'done' }, ['Reabrir']],
  ])('%s offers its commands', async (_name, fields, expected) => {
    show(base(fields as Partial<ItemDetail>));
    await screen.findByRole('button', { name: 'Mudança' });
    expect(barButtons()).toEqual(expected);
  });

  it('moves an action to Waiting or Someday, never to Next', async () => {
    show(base({ type: 'action', status: 'open' }));
    fireEvent.click(await screen.findByRole('button', { name: 'mover' }));
    const dialog = screen.getByRole('dialog', { name: 'Mover registro' });
    const options = Array.from(dialog.querySelectorAll('option')).map((option) => option.textContent);
    expect(options).toEqual(['—', 'Waiting (entrega de terceiro)', 'Someday']);
  });

  it('a refused stale edit reads the item again and says why', async () => {
    show(base({ type: 'action', status: 'open' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Mudança' }));
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        stub.calls.push({ url, init });
        if (init.method === 'PATCH') {
          return new Response(JSON.stringify({ error: 'O registro mudou. Recarregue.' }), {
            status: 409,
            headers: { 'Content-Type': 'application/json' },
          });
        }
        stored = { ...stored, title: 'Mudança grande', revision: 4 };
        return new Response(JSON.stringify({ item: stored }), { headers: { 'Content-Type': 'application/json' } });
      }),
    );
    const box = screen.getByRole('textbox', { name: 'Título' });
    fireEvent.change(box, { target: { value: 'Outro título' } });
    await act(async () => {
      fireEvent.keyDown(box, { key: 'Enter' });
    });
    await screen.findByRole('button', { name: 'Mudança grande' });
    const patch = stub.calls.find((call) => call.init.method === 'PATCH');
    expect(JSON.parse(String(patch?.init.body))).toEqual({ title: 'Outro título', revision: 3 });
    expect(document.querySelector('.toast-error')?.textContent).toBe('O registro mudou. Recarregue.');
  });

  it('a title of only spaces closes the box and sends nothing', async () => {
    show(base({ type: 'action', status: 'open' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Mudança' }));
    const box = screen.getByRole('textbox', { name: 'Título' });
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await screen.findByRole('button', { name: 'Mudança' });
    expect(stub.calls.some((call) => call.init.method === 'PATCH')).toBe(false);
  });

  it('linking a record to itself is refused before anything is sent', async () => {
    show(base({ type: 'action', status: 'open' }));
    fireEvent.click(await screen.findByRole('button', { name: 'relacionar' }));
    stub.answer = (url) => (url.startsWith('/api/items?') ? { items: [stored], has_more: false } : { item: stored });
    fireEvent.change(screen.getByRole('textbox', { name: /Buscar/ }), { target: { value: 'Mud' } });
    fireEvent.click(await screen.findByRole('option', { name: /Mudança/ }, { timeout: 2000 }));
    await waitFor(() =>
      expect(document.querySelector('.toast-error')?.textContent).toBe('Um item não pode se relacionar consigo mesmo.'),
    );
    expect(stub.calls.some((call) => call.url.endsWith('/relations'))).toBe(false);
  });
});
