import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import type { Agent } from '../settings/api';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { renderInApp } from '../testing/render';
import { ConnectionList, connectionsFor } from './ConnectionList';

const agent = (id: string, name: string, extra: Partial<Agent> = {}): Agent => ({
  id,
  name,
  auth_type: 'oauth',
  created_at: '2026-03-02T15:04:00Z',
  revoked_at: null,
  permissions: { gtd: 'write', export: false, import: false, autonomy: false },
  ...extra,
});

const AGENTS = [
  agent('a1', 'Claude'),
  agent('a2', 'Claude Code', { permissions: { gtd: 'read', export: false, import: false, autonomy: false } }),
  agent('a3', 'Claude', { revoked_at: '2026-03-03T10:00:00Z' }),
  agent('a4', 'Claude', { auth_type: 'api_key' }),
  agent('a5', 'ChatGPT'),
  agent('a6', 'Claude Desktop'),
];

describe('which connections a card lists', () => {
  it.each([
    [
      ['Claude', 'Claude Code'],
      ['a1', 'a2'],
    ],
    [['ChatGPT'], ['a5']],
  ])('%j lists %j', (names, ids) => expect(connectionsFor(AGENTS, names).map((a) => a.id)).toEqual(ids));
});

describe('disconnecting a connection', () => {
  let stub: ReturnType<typeof stubFetch>;
  let calls: FetchCall[];
  let agents: Agent[];

  beforeEach(() => {
    agents = [...AGENTS];
    stub = stubFetch();
    calls = stub.calls;
    setCurrentAccountId('acc-1');
    stub.answer = (url, init) => {
      if (url === '/api/agents' && (init.method ?? 'GET') === 'GET') return { agents };
      if (url.startsWith('/api/agents/') && init.method === 'DELETE') {
        agents = agents.filter((entry) => `/api/agents/${entry.id}` !== url);
        return {};
      }
      return {};
    };
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    setCurrentAccountId(null);
  });

  it('asks first, gives the focus back on cancel, and removes the connection once confirmed', async () => {
    renderInApp(<ConnectionList names={['Claude', 'Claude Code']} assistant="Claude" />, { locale: 'en' });
    const rows = await screen.findAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringMatching(/^Access authorizedClaude · Read and write GTD · Mar 2, 2026, 12:04 PMDisconnect$/),
      expect.stringMatching(/^Access authorizedClaude Code · Read GTD · /),
    ]);
    const disconnect = within(rows[1]).getByRole('button', { name: 'Disconnect' });
    fireEvent.click(disconnect);
    const question = screen.getByText(
      'Disconnect this connection? Claude Code will lose access to your Orvane account through it.',
    );
    expect(document.activeElement).toBe(question);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(document.activeElement).toBe(disconnect));

    fireEvent.click(disconnect);
    const confirm = within(screen.getAllByRole('listitem')[1]).getAllByRole('button', { name: /Disconnect/ });
    fireEvent.click(confirm[confirm.length - 1]);
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(1));
    expect(calls.filter((call) => call.init.method === 'DELETE').map((call) => call.url)).toEqual(['/api/agents/a2']);
  });

  it('says when there is none yet', async () => {
    agents = [];
    renderInApp(<ConnectionList names={['ChatGPT']} assistant="ChatGPT" />, { locale: 'pt-BR' });
    await screen.findByText('Nenhuma conexão do ChatGPT autorizada ainda.');
  });
});
