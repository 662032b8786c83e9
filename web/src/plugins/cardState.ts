// What the Google Calendar and Wispr Flow cards show and allow for a given state,
// kept apart from the views so each rule can be checked on its own.
import type { CalendarEntry } from '../calendar/api';

export type Operation = 'none' | 'connect' | 'sync' | 'disconnect';

export interface WisprFlowState {
  id?: string;
  connected?: boolean;
  available?: boolean;
  syncing?: boolean;
  account_name?: string | null;
  sync_since?: string | null;
  last_synced_at?: string | null;
  last_error?: string | null;
  result?: { meetings?: number; people?: number; suggestions?: number; has_more?: boolean } | null;
}

export interface GooglePluginState {
  connected?: boolean;
  available?: boolean;
  syncing?: boolean;
  account_name?: string | null;
  last_synced_at?: string | null;
  last_error?: string | null;
  result?: { has_more?: boolean } | null;
}

/** The status line of the Wispr Flow card while something runs. */
export function wisprActivity(operation: Operation, syncing: boolean): string | null {
  switch (operation) {
    case 'connect':
      return 'Conectando…';
    case 'disconnect':
      return 'Desconectando…';
    case 'sync':
      return 'Sincronizando…';
    case 'none':
      return syncing ? 'Sincronizando…' : null;
    default: {
      const unreachable: never = operation;
      return unreachable;
    }
  }
}

export interface WisprButtons {
  connected: boolean;
  /** Reconnect and "Sync now" (connected), or "Connect Wispr Flow" (not connected). */
  connectDisabled: boolean;
  syncDisabled: boolean;
  disconnectDisabled: boolean;
}

export function wisprButtons(state: WisprFlowState | null, operation: Operation): WisprButtons {
  const running = operation !== 'none';
  const available = Boolean(state?.available);
  const connected = Boolean(state?.connected);
  const blocked = running || !available;
  return {
    connected,
    connectDisabled: connected ? blocked || Boolean(state?.syncing) : blocked,
    syncDisabled: blocked || Boolean(state?.syncing),
    disconnectDisabled: running,
  };
}

/** The counts of the last pass, when the state carries one. */
export function wisprResultCounts(state: WisprFlowState | null): [number, number, number] | null {
  const result = state?.result;
  if (!result) return null;
  return [result.meetings ?? 0, result.people ?? 0, result.suggestions ?? 0];
}

export function googleConnectionLabel(plugin: GooglePluginState | null): string {
  if (plugin?.connected) return 'Conectado';
  if (plugin?.available) return 'Desconectado';
  return 'Ativação pendente';
}

export interface GoogleButtons {
  reconnectDisabled: boolean;
  disconnectDisabled: boolean;
  syncDisabled: boolean;
  /** "Sync now" carries the dialog's primary command. */
  syncIsPrimary: boolean;
}

export function googleButtons(plugin: GooglePluginState | null, busy: boolean, confirming: boolean): GoogleButtons {
  const available = Boolean(plugin?.available);
  return {
    reconnectDisabled: busy || !available,
    disconnectDisabled: busy,
    syncDisabled: busy || Boolean(plugin?.syncing) || !available,
    syncIsPrimary: available && !confirming,
  };
}

/** The calendars ticked: the user's pending choice when there is one, else the saved one. */
export function tickedCalendars(calendars: CalendarEntry[], pending: string[] | null): Set<string> {
  if (pending) return new Set(pending);
  return new Set(calendars.filter((entry) => entry.selected).map((entry) => entry.id));
}

/** A tick or untick starts (or changes) the pending selection, in the calendars' order. */
export function toggleCalendar(
  calendars: CalendarEntry[],
  pending: string[] | null,
  id: string,
  ticked: boolean,
): string[] {
  const chosen = tickedCalendars(calendars, pending);
  if (ticked) chosen.add(id);
  else chosen.delete(id);
  const ordered = calendars.filter((entry) => chosen.has(entry.id)).map((entry) => entry.id);
  // A chosen id no longer listed stays chosen; the service decides what it accepts.
  for (const value of chosen) if (!ordered.includes(value)) ordered.push(value);
  return ordered;
}

/**
 * Runs sync passes while the answer says more is waiting, stopping when the signed-in
 * account changes. There is no cap: each pass reports its own progress.
 */
export async function runSyncPasses<T extends { plugin?: WisprFlowState; result?: { has_more?: boolean } }>(
  pass: () => Promise<T>,
  accountNow: () => string | null,
  onPass: (answer: T) => void,
): Promise<void> {
  const account = accountNow();
  for (;;) {
    if (accountNow() !== account) return;
    const answer = await pass();
    if (accountNow() !== account) return;
    onPass(answer);
    if (!answer.result?.has_more) return;
  }
}
