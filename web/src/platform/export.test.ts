import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCurrentAccountId, setCurrentLocale } from '../api/context';
import { SESSION_EXPIRED } from '../api/events';
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge';
import { downloadExport } from './export';

let expired = 0;
const onExpired = () => (expired += 1);

beforeEach(() => {
  expired = 0;
  setCurrentAccountId('acc-1');
  window.addEventListener(SESSION_EXPIRED, onExpired);
});

afterEach(() => {
  window.removeEventListener(SESSION_EXPIRED, onExpired);
  removeFakeBridge();
  setCurrentAccountId(null);
  setCurrentLocale('en');
});

function host(answer: { status: number; headers?: Record<string, string>; body?: string }, onRead?: () => void) {
  return installFakeBridge(async (cmd, args) => {
    if (cmd === 'api_request') {
      onRead?.();
      return { headers: {}, body: '', ...answer };
    }
    if (cmd === 'save_text') return `saved-${String(args?.filename)}`;
    throw 'unexpected';
  });
}

describe('downloadExport', () => {
  it('asks for the file for the account and saves it under the offered name', async () => {
    const bridge = host({
      status: 200,
      headers: {
        'content-type': 'text/markdown; charset=utf-8',
        'content-disposition': 'attachment; filename="orvane-2026-12-15.md"',
        'x-orvane-account': 'acc-1',
      },
      body: '# orvane',
    });
    await expect(downloadExport('/api/export?format=markdown', 'acc-1')).resolves.toBe('saved-orvane-2026-12-15.md');
    expect(bridge.invoke).toHaveBeenCalledWith('api_request', {
      request: {
        path: '/api/export?format=markdown&download=1&for_account=acc-1',
        method: 'GET',
        headers: { 'x-orvane-account': 'acc-1' },
        body: null,
      },
    });
    expect(bridge.invoke).toHaveBeenCalledWith('save_text', { text: '# orvane', filename: 'orvane-2026-12-15.md' });
  });

  it.each([
    [{ status: 401 }, 'Sessão expirada. Entre novamente.'],
    [{ status: 200, headers: { 'x-orvane-account': 'acc-9' } }, 'Sessão expirada. Entre novamente.'],
  ])('ends the session for %j', async (answer, message) => {
    host(answer);
    await expect(downloadExport('/api/export?format=json', 'acc-1')).rejects.toThrow(message);
    expect(expired).toBe(1);
  });

  it('fails with the service error text or the status', async () => {
    host({ status: 403, headers: { 'content-type': 'application/json' }, body: '{"error":"Exportação não autorizada."}' });
    await expect(downloadExport('/api/export?format=json', 'acc-1')).rejects.toThrow('Exportação não autorizada.');
    host({ status: 500, body: 'gateway' });
    await expect(downloadExport('/api/export?format=json', 'acc-1')).rejects.toThrow('Erro 500.');
    expect(expired).toBe(0);
  });

  it('refuses to save when the account changed while the file was read', async () => {
    const bridge = host({ status: 200, body: '{}' }, () => setCurrentAccountId('acc-2'));
    await expect(downloadExport('/api/export?format=json', 'acc-1')).rejects.toThrow();
    expect(expired).toBe(1);
    expect(bridge.invoke.mock.calls.some(([cmd]) => cmd === 'save_text')).toBe(false);
  });

  it('translates the host message of a failed save', async () => {
    installFakeBridge(async (cmd) => {
      if (cmd === 'api_request') return { status: 200, headers: {}, body: '{}' };
      throw 'Não foi possível salvar o arquivo em Downloads.';
    });
    await expect(downloadExport('/api/export?format=json', 'acc-1')).rejects.toThrow(
      'Could not save the file in Downloads.',
    );
  });
});
