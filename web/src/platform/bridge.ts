// The one place that touches the desktop host's injected bridge object.

export interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

const MARKER = '__ORVANE_BRIDGE__';

export function hasBridge(): boolean {
  return typeof window !== 'undefined' && MARKER in window;
}

export function hostBridge(): HostBridge {
  const bridge = (window as unknown as Record<string, unknown>)[MARKER] as HostBridge | undefined;
  if (!bridge) throw new Error('Desktop bridge unavailable.');
  return bridge;
}
