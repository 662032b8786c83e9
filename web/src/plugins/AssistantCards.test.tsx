import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { LocaleProvider } from '../i18n/LocaleContext';
import { stubFetch } from '../testing/fetchStub';
import { ToastNotifier } from '../ui/toast';
import { ClaudeCard } from './AssistantCards';

const copyText = vi.hoisted(() => vi.fn(async (text: string) => void text));
vi.mock('../platform/adapter', async (original) => ({
  ...(await original<typeof import('../platform/adapter')>()),
  copyText,
}));

function renderClaude(locale: string) {
  return render(
    <MemoryRouter>
      <LocaleProvider locale={locale}>
        <ToastNotifier>
          <ClaudeCard titleRef={createRef<HTMLHeadingElement>()} />
        </ToastNotifier>
      </LocaleProvider>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  copyText.mockReset();
  copyText.mockResolvedValue(undefined);
  const stub = stubFetch();
  stub.answer = () => ({ agents: [] });
  setCurrentAccountId('acc-1');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

describe('copying the address and the command', () => {
  it('copies the MCP address and the Claude Code command built from it', async () => {
    renderClaude('en');
    const address = `${window.location.origin}/mcp`;
    fireEvent.click(screen.getByRole('button', { name: 'Copy URL' }));
    await screen.findByText('URL copied.');
    fireEvent.click(screen.getByRole('button', { name: 'Copy command' }));
    await screen.findByText('Command copied.');
    expect(copyText.mock.calls.map(([text]) => text)).toEqual([
      address,
      `claude mcp add --transport http orvane ${address}`,
    ]);
  });

  it('says so when the copy fails, in the language shown', async () => {
    copyText.mockRejectedValue(new Error('denied'));
    renderClaude('pt-BR');
    fireEvent.click(screen.getByRole('button', { name: 'Copiar comando' }));
    await screen.findByText('Não foi possível copiar o comando.');
    fireEvent.click(screen.getByRole('button', { name: 'Copiar URL' }));
    await screen.findByText('Não foi possível copiar a URL.');
  });
});
