// Agent credentials, autonomy rules, import and export: the families the settings page drives.
import { ApiError, buildQuery, callApi } from '../api/client';
import { del, enc, post, put } from '../api/request';

export interface AgentPermissions {
  gtd: 'read' | 'write';
  export: boolean;
  import: boolean;
  autonomy: boolean;
}

export interface Agent {
  id: string;
  name: string;
  auth_type: 'api_key' | 'oauth';
  created_at: string;
  revoked_at?: string | null;
  permissions: AgentPermissions;
}

export interface AutonomyRule {
  operation: string;
  allowed: boolean;
  note: string;
}

export const AUTONOMY_OPERATIONS = [
  'capture.create',
  'item.create',
  'item.update',
  'item.complete',
  'item.delegate',
  'item.schedule',
  'relation.create',
  'review.prepare',
  'review.complete',
  'export.read',
] as const;

export const listAgents = () => callApi<{ agents: Agent[] }>('/api/agents');
export const createAgent = (name: string, permissions: AgentPermissions) =>
  callApi<{ token: string; agent: Agent }>('/api/agents', post({ name: name.trim(), permissions }));
export const rotateAgent = (id: string) =>
  callApi<{ token: string; agent: Agent }>(`/api/agents/${enc(id)}/rotate`, post());
export const revokeAgent = (id: string) => callApi<unknown>(`/api/agents/${enc(id)}`, del());
export const deleteAgentKey = (id: string) => callApi<unknown>(`/api/agents/${enc(id)}/key`, del());
export const listAutonomyRules = () => callApi<{ rules: AutonomyRule[] }>('/api/autonomy');
// Operation keys are fixed dotted words and go into the path as they are; anything
// else (a key read back from elsewhere) must not be able to reshape the path.
const OPERATION_KEY = /^[a-z]+(?:[._][a-z]+)*$/;

export async function saveAutonomyRule(operation: string, allowed: boolean, note: string): Promise<unknown> {
  if (!OPERATION_KEY.test(operation)) throw new ApiError(400, `Operação desconhecida: ${operation}.`);
  return callApi<unknown>(`/api/autonomy/${operation}`, put({ allowed, note }));
}

export interface ImportResult {
  imported: number;
  updated: number;
  unchanged: number;
  skipped: number;
  relations_imported: number;
  warnings: string[];
}

export function newIdempotencyKey(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// The document is sent as read from the file, so nothing in it is re-serialised.
export const importData = (documentText: string, updateExisting: boolean, idempotencyKey: string) =>
  callApi<ImportResult>(`/api/import${buildQuery({ update_existing: updateExisting ? 1 : null })}`, {
    method: 'POST',
    body: documentText,
    headers: { 'Idempotency-Key': idempotencyKey },
  });

export const EXPORT_PATHS = {
  markdown: '/api/export?format=markdown',
  json: '/api/export?format=json',
} as const;
