// Permissions of an API key: the rules that keep them consistent, and their one-line summary.
import type { AgentPermissions } from './api';
import type { SettingsTexts } from './texts';

export const DEFAULT_PERMISSIONS: AgentPermissions = { gtd: 'read', export: false, import: false, autonomy: false };

// Import writes items, so it cannot be held without GTD write access.
export function withGtd(permissions: AgentPermissions, gtd: AgentPermissions['gtd']): AgentPermissions {
  return { ...permissions, gtd, import: gtd === 'read' ? false : permissions.import };
}

export function withExtra(
  permissions: AgentPermissions,
  extra: 'export' | 'import' | 'autonomy',
  granted: boolean,
): AgentPermissions {
  const next = { ...permissions, [extra]: granted };
  if (extra === 'import' && granted) next.gtd = 'write';
  return next;
}

export function permissionSummary(permissions: AgentPermissions, texts: SettingsTexts): string {
  const parts = [permissions.gtd === 'write' ? texts.writeGtd : texts.readGtd];
  if (permissions.export) parts.push(texts.exportPermission);
  if (permissions.import) parts.push(texts.importPermission);
  if (permissions.autonomy) parts.push(texts.autonomyPermission);
  return parts.join(', ');
}
