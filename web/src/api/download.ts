// Files read from the service and saved for the user (the export).
import { saveTextFile, serviceFetch } from '../platform/adapter';
import { ACCOUNT_HEADER, SESSION_CHANGED_MESSAGE, SESSION_EXPIRED_MESSAGE } from './client';
import { currentAccountId } from './context';
import { announceSessionExpired } from './events';

export function exportUrl(path: string, accountId: string): string {
  const joiner = path.includes('?') ? '&' : '?';
  return `${path}${joiner}download=1&for_account=${encodeURIComponent(accountId)}`;
}

const DEFAULT_EXPORT_NAME = 'orvane-export.json';

// Parameters of the header in order; a quoted value is kept whole so that a ";"
// inside it does not start a new parameter.
const DISPOSITION_PARAM = /;\s*([^\s;=]+)\s*=\s*("[^"]*"?|[^;]*)/g;

export function exportFileName(disposition: string | null): string {
  if (!disposition) return DEFAULT_EXPORT_NAME;
  for (const [, name, value] of `;${disposition}`.matchAll(DISPOSITION_PARAM)) {
    if (name.toLowerCase() !== 'filename') continue;
    // Only the first "filename" counts, and only when it is properly quoted.
    const raw = value.trim();
    if (raw.length < 2 || !raw.startsWith('"') || !raw.endsWith('"')) return DEFAULT_EXPORT_NAME;
    const file = raw.slice(1, -1);
    return !file || /["/\\]/.test(file) ? DEFAULT_EXPORT_NAME : file;
  }
  return DEFAULT_EXPORT_NAME;
}

export async function downloadExport(path: string, accountId: string): Promise<string | undefined> {
  const response = await serviceFetch(exportUrl(path, accountId), {
    method: 'GET',
    headers: { [ACCOUNT_HEADER]: accountId },
  });
  const echoed = response.headers.get(ACCOUNT_HEADER);
  if (response.status === 401 || currentAccountId() !== accountId || (echoed !== null && echoed !== accountId)) {
    announceSessionExpired();
    throw new Error(SESSION_EXPIRED_MESSAGE);
  }
  if (!response.ok) {
    let message = `Erro ${response.status}.`;
    try {
      const body = JSON.parse(await response.text()) as { error?: unknown };
      if (typeof body?.error === 'string' && body.error) message = body.error;
    } catch {
      // not JSON: keep the status message
    }
    throw new Error(message);
  }
  const text = await response.text();
  if (currentAccountId() !== accountId) {
    announceSessionExpired();
    throw new Error(SESSION_CHANGED_MESSAGE);
  }
  const name = exportFileName(response.headers.get('Content-Disposition'));
  const type = response.headers.get('Content-Type') ?? undefined;
  return saveTextFile(text, name, type);
}
