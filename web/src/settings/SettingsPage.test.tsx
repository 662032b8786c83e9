import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId, setCurrentLocale } from '../api/context';
import { LocaleProvider } from '../i18n/LocaleContext';
import type { Account } from '../session/api';
import { SessionContext } from '../session/SessionContext';
import { ToastNotifier } from '../ui/toast';
import SettingsPage from './SettingsPage';

interface Call {
  url: string;
  method: string;
  headers: Headers;
  body: string | null;
}

type Answer = { status?: number; body: unknown };

let calls: Call[];
let answer: (call: Call) => Answer;

const ACCOUNT: Account = {
  id: 'acc-1',
  name: 'Ana',
  email: 'ana@example.com',
  locale: 'en',
  timezone: 'America/Sao_Paulo',
};

const agentsBody = () => ({
  agents: [
    {
      id: 'k1',
      name: 'Backup script',
      auth_type: 'api_key',
      created_at: '2026-03-02T12:00:00Z',
      revoked_at: null,
      permissions: { gtd: 'write', export: true, import: false, autonomy: false },
    },
    {
      id: 'k2',
      name: 'Old sync',
      auth_type: 'api_key',
      created_at: '2026-01-05T12:00:00Z',
      revoked_at: '2026-02-01T12:00:00Z',
      permissions: { gtd: 'read', export: false, import: false, autonomy: false },
    },
    {
      id: 'o1',
      name: 'Claude',
      auth_type: 'oauth',
      created_at: '2026-01-05T12:00:00Z',
      revoked_at: null,
      permissions: { gtd: 'write', export: false, import: false, autonomy: true },
    },
  ],
});

beforeEach(() => {
  calls = [];
  answer = (call) => {
    if (call.url === '/api/agents' && call.method === 'GET') return { body: agentsBody() };
    if (call.url === '/api/autonomy')
      return { body: { rules: [{ operation: 'item.update', allowed: true, note: 'ask' }] } };
    return { body: {} };
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const call: Call = {
        url,
        method: init.method ?? 'GET',
        headers: new Headers(init.headers),
        body: typeof init.body === 'string' ? init.body : null,
      };
      calls.push(call);
      const { status = 200, body } = answer(call);
      return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
    }),
  );
  setCurrentAccountId(ACCOUNT.id);
  setCurrentLocale('en');
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
  setCurrentLocale('en');
});

function Harness({ initial }: { initial: Account }) {
  const [account, setAccount] = useState(initial);
  return (
    <MemoryRouter>
      <LocaleProvider locale={account.locale} timezone={account.timezone}>
        <ToastNotifier>
          <SessionContext.Provider value={{ account, logout: async () => {}, updateAccount: setAccount }}>
            <SettingsPage />
          </SessionContext.Provider>
        </ToastNotifier>
      </LocaleProvider>
    </MemoryRouter>
  );
}

const renderPage = (account: Partial<Account> = {}) => render(<Harness initial={{ ...ACCOUNT, ...account }} />);
const writes = () => calls.filter((call) => call.method !== 'GET');

describe('page', () => {
  it('shows its sections in order under the page bar, in the account language', async () => {
    const { container } = renderPage({ locale: 'pt-BR' });
    expect(container.querySelector('.page-bar-name')?.textContent).toBe('config/user');
    const titles = Array.from(container.querySelectorAll('.section-title')).map((title) =>
      title.textContent?.replace(/[#▸▾\d\s]+/g, ' ').trim(),
    );
    expect(titles).toEqual(['Perfil', 'Plugins', 'API keys', 'Seus dados', 'Autonomia']);
    expect(container.querySelector('.settings-page')?.getAttribute('lang')).toBe('pt-BR');
    await screen.findByText('Backup script');
  });
});

describe('profile', () => {
  it('enables Save only for a real change of the trimmed name, and saves it trimmed', async () => {
    renderPage();
    const name = screen.getByRole('textbox', { name: 'Name' });
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', true);
    fireEvent.change(name, { target: { value: '   ' } });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', true);
    fireEvent.change(name, { target: { value: '  Ana  ' } });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', true);
    fireEvent.change(name, { target: { value: '  Ana Lima ' } });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', false);
    answer = (call) =>
      call.url === '/api/me'
        ? { body: { account: { ...ACCOUNT, name: 'Ana Lima' } } }
        : { body: { agents: [], rules: [] } };
    fireEvent.click(save);
    await screen.findByText('Saved.');
    const [patch] = writes();
    expect(patch.method).toBe('PATCH');
    expect(JSON.parse(patch.body ?? '')).toEqual({ name: 'Ana Lima', timezone: 'America/Sao_Paulo', locale: 'en' });
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).toHaveProperty('disabled', true),
    );
  });

  it('switches the page to Portuguese after saving the language, with the toast in the new language', async () => {
    const { container } = renderPage();
    expect(container.querySelector('.settings-page')?.getAttribute('lang')).toBe('en');
    fireEvent.change(screen.getByRole('combobox', { name: /^Language/ }), { target: { value: 'pt-BR' } });
    answer = (call) =>
      call.url === '/api/me'
        ? { body: { account: { ...ACCOUNT, locale: 'pt-BR' } } }
        : { body: { agents: [], rules: [] } };
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Salvo.');
    expect(screen.getByRole('button', { name: 'Salvar' }) as HTMLButtonElement).toHaveProperty('disabled', true);
    expect(container.querySelector('.settings-page')?.getAttribute('lang')).toBe('pt-BR');
  });

  it.each([
    ['en', 'The data changed. Refresh before trying again.'],
    ['pt-BR', 'Registro alterado.'],
  ])('a 409 on save for a %s account shows %j', async (locale, expected) => {
    setCurrentLocale(locale);
    renderPage({ locale });
    fireEvent.change(screen.getByRole('textbox', { name: locale === 'en' ? 'Name' : 'Nome' }), {
      target: { value: 'Bia' },
    });
    answer = (call) =>
      call.url === '/api/me'
        ? { status: 409, body: { error: 'Registro alterado.' } }
        : { body: { agents: [], rules: [] } };
    fireEvent.click(screen.getByRole('button', { name: locale === 'en' ? 'Save' : 'Salvar' }));
    expect((await screen.findByText(expected)).getAttribute('role')).toBe('alert');
  });

  it('refuses a zone the platform does not know without calling the service', async () => {
    renderPage({ timezone: 'Mars/Olympus_Mons' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Bia' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect((await screen.findByText('Choose a valid IANA time zone.')).isConnected).toBe(true);
    expect(writes()).toHaveLength(0);
  });
});

describe('time-zone picker', () => {
  const openPicker = () => {
    fireEvent.click(screen.getByRole('button', { name: 'Select time zone: America/Sao_Paulo' }));
    return screen.getByRole('combobox', { name: 'Search time zones…' });
  };

  it('finds a zone by words, chooses it with Enter and returns the focus to the trigger', async () => {
    renderPage();
    const search = openPicker();
    expect(screen.getByText('597 of 597 time zones').isConnected).toBe(true);
    fireEvent.change(search, { target: { value: 'new york' } });
    expect(screen.getByText('1 of 597 time zones').isConnected).toBe(true);
    fireEvent.keyDown(search, { key: 'Enter' });
    const trigger = screen.getByRole('button', { name: 'Select time zone: America/New_York' });
    expect(document.activeElement).toBe(trigger);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).toHaveProperty('disabled', false);
  });

  it('shows the empty line when nothing matches, and Home/End act only on an empty box', () => {
    renderPage();
    const search = openPicker();
    const active = () => screen.getByRole('listbox').querySelector('.active')?.textContent;
    expect(active()).toMatch(/^America\/Sao_Paulo/);
    expect(search.getAttribute('aria-activedescendant')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'End' });
    expect(active()).toBe('Zulu');
    fireEvent.keyDown(search, { key: 'Home' });
    expect(active()).toBe('Africa/Abidjan');
    fireEvent.keyDown(search, { key: 'ArrowUp' });
    expect(active()).toBe('Africa/Abidjan');
    fireEvent.keyDown(search, { key: 'ArrowDown' });
    expect(active()).toBe('Africa/Accra');
    fireEvent.change(search, { target: { value: 'america' } });
    expect(active()).toBe('America/Adak');
    const end = new KeyboardEvent('keydown', { key: 'End', bubbles: true, cancelable: true });
    search.dispatchEvent(end);
    expect(end.defaultPrevented).toBe(false);
    expect(active()).toBe('America/Adak');
    fireEvent.change(search, { target: { value: 'atlantis' } });
    expect(screen.getByText('No time zones found.').isConnected).toBe(true);
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

function chooseFile(input: HTMLElement, text: string, size?: number) {
  const file = new File([text], 'export.json', { type: 'application/json' });
  if (size !== undefined) Object.defineProperty(file, 'size', { value: size });
  fireEvent.change(input, { target: { files: [file] } });
}

describe('import', () => {
  const DOC = '{"source":"orvane:acc-9","items":[{"id":"i1","type":"next","title":"A"}]}';

  const openPanel = () => {
    renderPage();
    const toggle = screen.getByRole('button', { name: 'Import JSON' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    return screen.getByLabelText(/^JSON file/);
  };
  const importButton = () => screen.getByRole('button', { name: 'Import into your account' });
  const imports = () => calls.filter((call) => call.url.startsWith('/api/import'));

  it('sends the file unchanged; pressing again repeats the same key; the option draws a new one', async () => {
    const input = openPanel();
    expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', true);
    chooseFile(input, DOC);
    await screen.findByText('export.json');
    answer = (call) =>
      call.url.startsWith('/api/import')
        ? { body: { imported: 1, updated: 0, unchanged: 0, skipped: 0, relations_imported: 0, warnings: [] } }
        : { body: { agents: [], rules: [] } };
    fireEvent.click(importButton());
    await waitFor(() => expect(imports()).toHaveLength(1));
    await waitFor(() => expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', false));
    fireEvent.click(importButton());
    await waitFor(() => expect(imports()).toHaveLength(2));
    const [first, second] = imports();
    expect(first.url).toBe('/api/import');
    expect(first.body).toBe(DOC);
    const key = first.headers.get('Idempotency-Key');
    expect(key).toMatch(/^[0-9a-f-]{36}$/);
    expect(second.headers.get('Idempotency-Key')).toBe(key);

    await waitFor(() => expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('checkbox', { name: /^Update previously imported items/ }));
    fireEvent.click(importButton());
    await waitFor(() => expect(imports()).toHaveLength(3));
    expect(imports()[2].url).toBe('/api/import?update_existing=1');
    expect(imports()[2].headers.get('Idempotency-Key')).not.toBe(key);

    await waitFor(() => expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', false));
    chooseFile(input, DOC);
    await screen.findByText('export.json');
    fireEvent.click(importButton());
    await waitFor(() => expect(imports()).toHaveLength(4));
    const keys = new Set(imports().map((call) => call.headers.get('Idempotency-Key')));
    expect(keys.size).toBe(3);
  });

  it.each([
    ['an array', '[{"source":"x","items":[]}]', undefined, 'Choose a valid Orvane JSON file.'],
    ['no source', '{"items":[]}', undefined, 'Choose a valid Orvane JSON file.'],
    ['not JSON', 'hello', undefined, 'Choose a valid Orvane JSON file.'],
    ['too large', DOC, 10_485_761, 'The file exceeds 10 MB.'],
  ])('refuses %s and clears the input', async (_case, text, size, message) => {
    const input = openPanel() as HTMLInputElement;
    chooseFile(input, text, size);
    expect((await screen.findByText(message)).getAttribute('role')).toBe('alert');
    expect(input.value).toBe('');
    expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', true);
  });

  it('reads a file of exactly 10 MiB', async () => {
    const input = openPanel();
    chooseFile(input, DOC, 10_485_760);
    await screen.findByText('export.json');
    expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', false);
  });

  it('shows the counts, 20 translated warnings and then all of them', async () => {
    const warnings = Array.from(
      { length: 25 },
      (_, index) => `Pessoa "P${index}" conciliada com "Q${index}" já existente.`,
    );
    answer = (call) =>
      call.url.startsWith('/api/import')
        ? { body: { imported: 3, updated: 1, unchanged: 2, skipped: 4, relations_imported: 5, warnings } }
        : { body: { agents: [], rules: [] } };
    const input = openPanel();
    chooseFile(input, DOC);
    await screen.findByText('export.json');
    fireEvent.click(importButton());
    expect((await screen.findByText('Warnings (25)')).isConnected).toBe(true);
    const counts = Object.fromEntries(
      Array.from(document.querySelectorAll('.import-count')).map((row) => [
        row.querySelector('dt')?.textContent,
        row.querySelector('dd')?.textContent,
      ]),
    );
    expect(counts).toEqual({ Imported: '3', Updated: '1', Unchanged: '2', Skipped: '4', 'Links imported': '5' });
    const list = () => document.querySelectorAll('.import-warnings li');
    expect(list()).toHaveLength(20);
    expect(list()[0].textContent).toBe('Person "P0" matched to existing person "Q0".');
    fireEvent.click(screen.getByRole('button', { name: 'Show all warnings' }));
    expect(list()).toHaveLength(25);
    expect(screen.queryByRole('button', { name: 'Show all warnings' })).toBeNull();
  });

  it('shows a refused import with the settings wording and keeps the file', async () => {
    answer = (call) =>
      call.url.startsWith('/api/import')
        ? { status: 409, body: { error: 'Chave de idempotência reutilizada com outro pedido.' } }
        : { body: { agents: [], rules: [] } };
    const input = openPanel();
    chooseFile(input, DOC);
    await screen.findByText('export.json');
    fireEvent.click(importButton());
    expect((await screen.findByText('The data changed. Refresh before trying again.')).isConnected).toBe(true);
    expect(importButton() as HTMLButtonElement).toHaveProperty('disabled', false);
  });
});

describe('API keys', () => {
  it('lists only API keys, counts the active ones and offers only Delete on a revoked key', async () => {
    renderPage();
    const backup = (await screen.findByText('Backup script')).closest('li') as HTMLElement;
    expect(screen.queryByText('Claude')).toBeNull();
    expect(within(backup).getByText(/Write GTD, Export · Active · Mar 2, 2026/).isConnected).toBe(true);
    expect(
      within(backup)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['Rotate', 'Revoke', 'Delete']);
    const old = screen.getByText('Old sync').closest('li') as HTMLElement;
    expect(within(old).getByText(/Read GTD · Revoked/).isConnected).toBe(true);
    expect(
      within(old)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['Delete']);
    expect(document.querySelector('.settings-keys .section-count')?.textContent).toBe('1');
  });

  it('creates a key under the permission rules and shows the token once, masked', async () => {
    renderPage();
    await screen.findByText('Backup script');
    fireEvent.click(screen.getByRole('button', { name: 'Generate key' }));
    const dialog = screen.getByRole('dialog', { name: 'Generate key' });
    const submit = within(dialog).getByRole('button', { name: /Generate key/ });
    const name = within(dialog).getByRole('textbox', { name: 'Key name' });
    fireEvent.change(name, { target: { value: '   ' } });
    expect(submit as HTMLButtonElement).toHaveProperty('disabled', true);
    fireEvent.change(name, { target: { value: ' Zapier ' } });
    const select = within(dialog).getByRole('combobox', { name: 'Permissions' }) as HTMLSelectElement;
    const importBox = within(dialog).getByRole('checkbox', { name: 'Import' }) as HTMLInputElement;
    expect(select.value).toBe('read');
    fireEvent.click(importBox);
    expect(select.value).toBe('write');
    fireEvent.change(select, { target: { value: 'read' } });
    expect(importBox.checked).toBe(false);
    fireEvent.click(importBox);
    fireEvent.click(within(dialog).getByRole('checkbox', { name: 'Export' }));

    answer = (call) =>
      call.url === '/api/agents' && call.method === 'POST'
        ? {
            body: {
              token: 'orv_secret_1',
              agent: { ...agentsBody().agents[0], id: 'k3', name: 'Zapier' },
            },
          }
        : call.url === '/api/agents'
          ? { body: agentsBody() }
          : { body: { rules: [] } };
    fireEvent.click(submit);
    const secret = await screen.findByRole('dialog', { name: 'Your new API key' });
    const post = writes()[0];
    expect(JSON.parse(post.body ?? '')).toEqual({
      name: 'Zapier',
      permissions: { gtd: 'write', export: true, import: true, autonomy: false },
    });
    const token = within(secret).getByDisplayValue('orv_secret_1') as HTMLInputElement;
    expect(token.type).toBe('password');
    expect(token.readOnly).toBe(true);
    fireEvent.click(within(secret).getByRole('button', { name: 'Show key' }));
    expect(token.type).toBe('text');
    expect(within(secret).getByRole('button', { name: 'Hide key' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(secret.querySelector('.btn-primary') as HTMLElement);
    expect(screen.queryByDisplayValue('orv_secret_1')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Generate key' }));
    expect(screen.queryByDisplayValue('orv_secret_1')).toBeNull();
    expect(
      (within(screen.getByRole('dialog')).getByRole('textbox', { name: 'Key name' }) as HTMLInputElement).value,
    ).toBe('');
  });

  it('rotates with a fresh masked token, and a failed revoke stays open with its error', async () => {
    renderPage();
    const row = (await screen.findByText('Backup script')).closest('li') as HTMLElement;
    answer = (call) =>
      call.url === '/api/agents/k1/rotate'
        ? { body: { token: 'orv_rotated', agent: agentsBody().agents[0] } }
        : call.url === '/api/agents/k1' && call.method === 'DELETE'
          ? { status: 403, body: { error: 'Esta operação é restrita ao usuário.' } }
          : call.url === '/api/agents'
            ? { body: agentsBody() }
            : { body: { rules: [] } };
    fireEvent.click(within(row).getByRole('button', { name: 'Rotate' }));
    const confirm = screen.getByRole('dialog', { name: 'Rotate this key?' });
    expect(within(confirm).getByText(/The old key will stop working immediately/).isConnected).toBe(true);
    fireEvent.click(within(confirm).getByRole('button', { name: /^Rotate/ }));
    const secret = await screen.findByRole('dialog', { name: 'Your new API key' });
    expect((within(secret).getByDisplayValue('orv_rotated') as HTMLInputElement).type).toBe('password');
    fireEvent.click(secret.querySelector('.btn-primary') as HTMLElement);

    fireEvent.click(within(row).getByRole('button', { name: 'Revoke' }));
    const revoke = screen.getByRole('dialog', { name: 'Revoke this key?' });
    fireEvent.click(within(revoke).getByRole('button', { name: /^Revoke/ }));
    expect((await within(revoke).findByText('This action is not permitted.')).isConnected).toBe(true);
    expect(screen.getByRole('dialog', { name: 'Revoke this key?' }).isConnected).toBe(true);
    expect(writes().map((call) => `${call.method} ${call.url}`)).toEqual([
      'POST /api/agents/k1/rotate',
      'DELETE /api/agents/k1',
    ]);
  });

  it('shows a failed read with the generic wording and reads again on Try again', async () => {
    let fail = true;
    answer = (call) =>
      call.url === '/api/agents'
        ? fail
          ? { status: 500, body: { error: 'Erro interno.' } }
          : { body: agentsBody() }
        : { body: { rules: [] } };
    renderPage();
    const section = document.querySelector('.settings-keys') as HTMLElement;
    expect((await within(section).findByText('Could not finish. Please try again.')).isConnected).toBe(true);
    fail = false;
    fireEvent.click(within(section).getByRole('button', { name: 'Try again' }));
    expect((await screen.findByText('Backup script')).isConnected).toBe(true);
  });
});

describe('autonomy', () => {
  it('opens collapsed; Save follows the difference from the rule read; saving puts the rule', async () => {
    renderPage();
    const toggle = screen.getByRole('button', { name: /Autonomy/ });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    const form = await screen.findByRole('form', { name: 'Edit items' });
    expect(screen.getAllByRole('form').map((element) => element.getAttribute('aria-label'))).toHaveLength(10);
    const save = within(form).getByRole('button', { name: 'Save' });
    const note = within(form).getByRole('textbox', { name: 'Guidance: Edit items' });
    expect(within(form).getByRole('checkbox', { name: 'Allow on its own' })).toHaveProperty('checked', true);
    expect(note).toHaveProperty('value', 'ask');
    expect(save as HTMLButtonElement).toHaveProperty('disabled', true);
    fireEvent.change(note, { target: { value: 'ask first' } });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', false);
    fireEvent.change(note, { target: { value: 'ask' } });
    expect(save as HTMLButtonElement).toHaveProperty('disabled', true);

    const capture = screen.getByRole('form', { name: 'Create captures' });
    const allow = within(capture).getByRole('checkbox', { name: 'Allow on its own' });
    expect(allow).toHaveProperty('checked', false);
    fireEvent.click(allow);
    await act(async () => {
      fireEvent.click(within(capture).getByRole('button', { name: 'Save' }));
    });
    expect((await screen.findByText('Rule saved.')).isConnected).toBe(true);
    const [put] = writes();
    expect(`${put.method} ${put.url}`).toBe('PUT /api/autonomy/capture.create');
    expect(JSON.parse(put.body ?? '')).toEqual({ allowed: true, note: '' });
    expect(calls.filter((call) => call.url === '/api/autonomy')).toHaveLength(2);
  });
});
