export type UpdatePhase =
  'idle' | 'checking' | 'available' | 'current' | 'downloading' | 'installing' | 'ready' | 'error';

export type UpdateErrorKind = 'check' | 'install' | 'restart';

export interface UpdateState {
  phase: UpdatePhase;
  version?: string;
  notes?: string;
  progress?: number;
  error?: UpdateErrorKind;
}

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished' };

export interface PendingUpdate {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void, options?: { timeout?: number }): Promise<void>;
  close(): Promise<void>;
}

export interface UpdateTransport {
  check(options: { timeout: number }): Promise<PendingUpdate | null>;
  restart(): Promise<void>;
}

export const CHECK_TIMEOUT_MS = 15_000;
export const INSTALL_TIMEOUT_MS = 120_000;

function withTimeout<T>(work: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timeout')), ms);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (reason: unknown) => {
        clearTimeout(timer);
        reject(reason);
      },
    );
  });
}

export interface UpdateStore {
  check(manual?: boolean): Promise<void>;
  dismiss(): void;
  install(): Promise<void>;
  restart(): Promise<void>;
  subscribe(listener: () => void): () => void;
  snapshot(): UpdateState;
  /** Whether the running check was asked for by the user (automatic checks stay quiet). */
  isManualCheck(): boolean;
}

export function createUpdateStore(transport: UpdateTransport): UpdateStore {
  let state: UpdateState = { phase: 'idle' };
  let pending: PendingUpdate | null = null;
  let restarting = false;
  let manualRequested = false;
  const listeners = new Set<() => void>();

  const set = (next: UpdateState) => {
    state = next;
    listeners.forEach((listener) => listener());
  };

  const offer = (update: PendingUpdate) =>
    set({ phase: 'available', version: update.version, notes: update.body || undefined });

  async function check(manual = false): Promise<void> {
    const { phase } = state;
    if (phase === 'downloading' || phase === 'installing' || phase === 'ready') return;
    if (phase === 'checking') {
      if (manual && !manualRequested) {
        manualRequested = true;
        // Same phase, but the running check is now visible to the user.
        set({ ...state });
      }
      return;
    }
    if (pending) {
      if (manual) offer(pending);
      return;
    }
    manualRequested = manual;
    set({ phase: 'checking' });
    const work = transport.check({ timeout: CHECK_TIMEOUT_MS });
    let gaveUp = false;
    // An update that arrives after we gave up is never offered; release it in the host.
    work.then(
      (late) => {
        if (gaveUp && late) late.close().catch(() => {});
      },
      () => {},
    );
    try {
      const update = await withTimeout(work, CHECK_TIMEOUT_MS).catch((reason: unknown) => {
        gaveUp = true;
        throw reason;
      });
      if (update) {
        pending = update;
        offer(update);
      } else {
        set({ phase: manualRequested ? 'current' : 'idle' });
      }
    } catch {
      set(manualRequested ? { phase: 'error', error: 'check' } : { phase: 'idle' });
    } finally {
      manualRequested = false;
    }
  }

  function dismiss(): void {
    const { phase } = state;
    if (phase === 'checking' || phase === 'downloading' || phase === 'installing' || phase === 'ready') return;
    set({ phase: 'idle' });
  }

  async function install(): Promise<void> {
    const update = pending;
    if (!update || state.phase !== 'available') return;
    const version = update.version;
    set({ phase: 'downloading', version });
    let total: number | undefined;
    let received = 0;
    try {
      await withTimeout(
        update.downloadAndInstall(
          (event) => {
            if (event.event === 'Started') {
              const length = event.data?.contentLength;
              total = typeof length === 'number' && length > 0 ? length : undefined;
            } else if (event.event === 'Progress') {
              received += event.data?.chunkLength ?? 0;
            }
            if (event.event === 'Finished') {
              set({ phase: 'installing', version });
            } else if (total) {
              set({ phase: 'downloading', version, progress: Math.min(100, Math.round((received / total) * 100)) });
            } else {
              set({ phase: 'downloading', version });
            }
          },
          { timeout: INSTALL_TIMEOUT_MS },
        ),
        INSTALL_TIMEOUT_MS,
      );
      set({ phase: 'ready', version });
    } catch {
      set({ phase: 'error', error: 'install', version });
    } finally {
      pending = null;
      update.close().catch(() => {});
    }
  }

  async function restart(): Promise<void> {
    if (state.phase !== 'ready' || restarting) return;
    restarting = true;
    try {
      await transport.restart();
    } catch {
      set({ ...state, error: 'restart' });
    } finally {
      restarting = false;
    }
  }

  return {
    check,
    dismiss,
    install,
    restart,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    snapshot: () => state,
    isManualCheck: () => state.phase === 'checking' && manualRequested,
  };
}
