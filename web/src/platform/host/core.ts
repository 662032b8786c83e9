// Loaded on first use, on the desktop only.
import { hostBridge } from '../bridge';

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return hostBridge().invoke(cmd, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return hostBridge().listen(event, handler as (payload: unknown) => void);
}
