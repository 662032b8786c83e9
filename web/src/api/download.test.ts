import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../platform/fakeBridge';
import { setCurrentAccountId, setCurrentLocale } from './context';
import { downloadExport, exportFileName, exportUrl } from './download';
import { SESSION_EXPIRED } from './events';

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
    host({
      status: 403,
      headers: { 'content-type': 'application/json' },
      body: '{"error":"Exportação não autorizada."}',
    });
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

describe('export download helpers', () => {
  it.each([
    ['/api/export?format=json', 'a 1', '/api/export?format=json&download=1&for_account=a%201'],
    ['/api/export', 'x/y', '/api/export?download=1&for_account=x%2Fy'],
  ])('%s for %s', (path, account, url) => expect(exportUrl(path, account)).toBe(url));

  it.each([
    ['attachment; filename="orvane-2026.md"', 'orvane-2026.md'],
    ['attachment; FILENAME="a.json"; filename="b.json"', 'a.json'],
    ['attachment; filename="../etc/passwd"', 'orvane-export.json'],
    ['attachment; filename="a\\b.json"', 'orvane-export.json'],
    ['attachment; filename=plain.json', 'orvane-export.json'],
    // The first filename parameter decides, even when a later one is quoted.
    ['attachment; filename=plain.json; filename="b.json"', 'orvane-export.json'],
    ['attachment; filename*=UTF-8\'\'x.json; filename="b.json"', 'b.json'],
    ['attachment; name="x;filename=y"; filename="b.json"', 'b.json'],
    ['filename="bare.md"', 'bare.md'],
    ['attachment; filename=""', 'orvane-export.json'],
    ['attachment; filename="a/b.json"', 'orvane-export.json'],
    [null, 'orvane-export.json'],
  ])('%s → %s', (header, name) => expect(exportFileName(header)).toBe(name));
});
