import { vi } from 'vitest';

// A stand-in for the host's injected bridge object, for unit tests.
export interface FakeBridge {
  invoke: ReturnType<typeof vi.fn>;
  listen: ReturnType<typeof vi.fn>;
  emit(event: string, payload: unknown): void;
}

export function installFakeBridge(
  handler: (cmd: string, args?: Record<string, unknown>) => unknown = () => null,
): FakeBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: FakeBridge = {
    invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => handler(cmd, args)),
    listen: vi.fn(async (event: string, fn: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(fn);
      listeners.set(event, set);
      return () => set.delete(fn);
    }),
    emit(event, payload) {
      listeners.get(event)?.forEach((fn) => fn(payload));
    },
  };
  Object.defineProperty(window, '__ORVANE_BRIDGE__', { value: bridge, configurable: true });
  return bridge;
}

export function removeFakeBridge(): void {
  delete (window as unknown as Record<string, unknown>).__ORVANE_BRIDGE__;
}
