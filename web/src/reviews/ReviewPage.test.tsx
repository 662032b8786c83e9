import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router-dom';
import { setCurrentAccountId, setCurrentLocale } from '../api/context';
import { LocaleProvider } from '../i18n/LocaleContext';
import { stubFetch } from '../testing/fetchStub';
import { ToastNotifier } from '../ui/toast';
import { ReviewPage } from './ReviewPage';

const review = (id: string, fields: Record<string, unknown> = {}) => ({
  review: {
    id,
    type: 'review',
    title: `Weekly — 2025-W${id === 'A' ? '10' : '11'}`,
    subtype: 'weekly',
    status: 'draft',
    content: `conteúdo de ${id}`,
    relations: [],
    ...fields,
  },
  sections: [{ key: 'inbox', title: 'Inbox e capturas', hint: 'Esvazie a Inbox.', items: [] }],
});

let stub: ReturnType<typeof stubFetch>;
let reads: Record<string, ReturnType<typeof review>>;
beforeEach(() => {
  stub = stubFetch();
  setCurrentAccountId('acc-1');
  setCurrentLocale('pt-BR');
  reads = { A: review('A'), B: review('B') };
  stub.answer = (url, init) => {
    const id = decodeURIComponent(url.split('/')[3] ?? '');
    if ((init.method ?? 'GET') === 'GET') return reads[id];
    return {};
  };
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
  setCurrentLocale('en');
});

function GoTo({ path }: { path: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(path)}>
      go
    </button>
  );
}

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <LocaleProvider locale="pt-BR">
        <ToastNotifier>
          <GoTo path="/reviews/B" />
          <Routes>
            <Route path="/reviews/:id" element={<ReviewPage />} />
          </Routes>
        </ToastNotifier>
      </LocaleProvider>
    </MemoryRouter>,
  );
}

// The workspace loads on demand: the first one in a run takes a moment.
const editor = () => screen.findByLabelText<HTMLTextAreaElement>('Conteúdo da revisão', {}, { timeout: 5000 });
const sent = (method: string) =>
  stub.calls
    .filter((call) => (call.init.method ?? 'GET') === method)
    .map((call) => ({ url: call.url, body: JSON.parse(String(call.init.body)) }));

describe('generic review workspace', () => {
  it('opening review B from review A shows B’s content, never A’s', async () => {
    renderAt('/reviews/A');
    fireEvent.change(await editor(), { target: { value: 'texto digitado em A' } });
    fireEvent.click(screen.getByRole('button', { name: 'go' }));
    await screen.findByText('Weekly — 2025-W11');
    expect((await editor()).value).toBe('conteúdo de B');
    expect(screen.getByLabelText<HTMLTextAreaElement>('Decisões adotadas').value).toBe('');
  });

  it('a re-read after saving keeps what the user is writing', async () => {
    renderAt('/reviews/A');
    fireEvent.change(await editor(), { target: { value: 'minha versão' } });
    reads.A = review('A', { content: 'versão do serviço', status: 'active' });
    fireEvent.click(screen.getByRole('button', { name: 'Salvar' }));
    await screen.findByText('Rascunho salvo.');
    await screen.findByText('ativo');
    expect((await editor()).value).toBe('minha versão');
    expect(sent('PATCH')).toEqual([{ url: '/api/reviews/A', body: { content: 'minha versão' } }]);
  });

  it('a draft offers Start, Save and Complete; decisions of white space are not sent', async () => {
    renderAt('/reviews/A');
    await editor();
    for (const name of ['Começar', 'Salvar', 'Concluir']) expect(screen.getByRole('button', { name })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Reabrir para correção' })).toBeNull();
    fireEvent.change(screen.getByLabelText('Decisões adotadas'), { target: { value: '  \n ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Concluir' }));
    await screen.findByText('Revisão concluída.');
    expect(sent('POST')).toEqual([{ url: '/api/reviews/A/complete', body: { content: 'conteúdo de A' } }]);
  });

  it('a completed review shows its record read-only and offers only Reopen', async () => {
    reads.A = review('A', { status: 'completed', completed_at: '2025-03-14T18:05:00Z', snapshot: 'x'.repeat(42) });
    renderAt('/reviews/A');
    await screen.findByRole('button', { name: 'Reabrir para correção' }, { timeout: 5000 });
    expect(screen.queryByLabelText('Conteúdo da revisão')).toBeNull();
    for (const name of ['Começar', 'Salvar', 'Concluir']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(screen.getByText(/Snapshot do período:/).textContent).toBe(
      'Snapshot do período: 42 caracteres de evidências armazenadas.',
    );
    expect(screen.getByText(/concluída em/).textContent).toMatch(/concluída em 14\/03,? 15:05/);
  });

  it('a kind it does not know opens here too, with its raw subtype kept and no step list', async () => {
    reads.A = review('A', { subtype: 'quarterly', title: 'Trimestral — Q1' });
    renderAt('/reviews/A');
    await editor();
    expect(screen.getByText('Trimestral — Q1')).toBeTruthy();
    expect(document.querySelector('.review-steps')).toBeNull();
  });

  it('a review that cannot be read shows the message in place of the page', async () => {
    stub.answer = () => {
      throw new Error('no');
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(
        async () =>
          new Response(JSON.stringify({ error: 'Registro não é uma revisão.' }), {
            status: 404,
            headers: { 'Content-Type': 'application/json' },
          }),
      ),
    );
    renderAt('/reviews/A');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Registro não é uma revisão.'));
  });
});
