import { afterEach, describe, expect, it, vi } from 'vitest';
import { createUpdateStore, type DownloadEvent, type PendingUpdate, type UpdateTransport } from './store';
import { deferred } from '../testing/deferred';

function fakeUpdate(events: DownloadEvent[] = [], fail = false): PendingUpdate & { close: ReturnType<typeof vi.fn> } {
  return {
    version: '0.2.0',
    currentVersion: '0.1.10',
    body: 'Fixes.\nMore fixes.',
    close: vi.fn(async () => {}),
    async downloadAndInstall(onEvent) {
      for (const event of events) onEvent(event);
      if (fail) throw new Error('signature');
    },
  };
}

function setup(checks: (() => Promise<PendingUpdate | null>)[], restart = vi.fn(async () => {})) {
  const check = vi.fn(() => {
    const next = checks.shift();
    if (!next) throw new Error('unexpected check');
    return next();
  });
  const transport: UpdateTransport = { check, restart };
  const store = createUpdateStore(transport);
  const phases: string[] = [];
  store.subscribe(() => phases.push(store.snapshot().phase));
  return { store, check, restart, phases };
}

afterEach(() => vi.useRealTimers());

describe('update checks', () => {
  it.each([
    [false, 'idle'],
    [true, 'current'],
  ])('finding nothing (manual %s) ends in %s', async (manual, phase) => {
    const { store } = setup([async () => null]);
    await store.check(manual);
    expect(store.snapshot()).toEqual({ phase });
  });

  it.each([
    [false, { phase: 'idle' }],
    [true, { phase: 'error', error: 'check' }],
  ])('a failed check (manual %s) shows %j', async (manual, state) => {
    const { store } = setup([async () => Promise.reject(new Error('offline'))]);
    await store.check(manual);
    expect(store.snapshot()).toEqual(state);
  });

  it('a manual request during an automatic check upgrades it instead of checking again', async () => {
    const running = deferred<PendingUpdate | null>();
    const { store, check } = setup([() => running.promise]);
    const automatic = store.check(false);
    await store.check(true);
    running.resolve(null);
    await automatic;
    expect(check).toHaveBeenCalledTimes(1);
    expect(store.snapshot().phase).toBe('current');
  });

  it('keeps an automatic check quiet until the user asks for it', async () => {
    const running = deferred<PendingUpdate | null>();
    const { store } = setup([() => running.promise]);
    const automatic = store.check(false);
    expect(store.snapshot().phase).toBe('checking');
    expect(store.isManualCheck()).toBe(false);
    const notified = vi.fn();
    store.subscribe(notified);
    await store.check(true);
    expect(store.isManualCheck()).toBe(true);
    expect(notified).toHaveBeenCalledTimes(1);
    running.resolve(null);
    await automatic;
    expect(store.isManualCheck()).toBe(false);
  });

  it('after "Later" on an available update, automatic checks change nothing and a manual one shows it again offline', async () => {
    const { store, check } = setup([async () => fakeUpdate()]);
    await store.check(false);
    expect(store.snapshot()).toEqual({ phase: 'available', version: '0.2.0', notes: 'Fixes.\nMore fixes.' });
    store.dismiss();
    expect(store.snapshot().phase).toBe('idle');
    await store.check(false);
    expect(store.snapshot().phase).toBe('idle');
    await store.check(true);
    expect(store.snapshot()).toMatchObject({ phase: 'available', version: '0.2.0' });
    expect(check).toHaveBeenCalledTimes(1);
  });

  it('times out a hung check after 15 s', async () => {
    vi.useFakeTimers();
    const { store } = setup([() => new Promise(() => {})]);
    const running = store.check(true);
    await vi.advanceTimersByTimeAsync(15_000);
    await running;
    expect(store.snapshot()).toEqual({ phase: 'error', error: 'check' });
  });

  it('releases an update that arrives after the check gave up, and does not offer it', async () => {
    vi.useFakeTimers();
    const late = deferred<PendingUpdate | null>();
    const update = fakeUpdate();
    const { store } = setup([() => late.promise]);
    const running = store.check(true);
    await vi.advanceTimersByTimeAsync(15_000);
    await running;
    late.resolve(update);
    await vi.advanceTimersByTimeAsync(0);
    expect(update.close).toHaveBeenCalledTimes(1);
    expect(store.snapshot()).toEqual({ phase: 'error', error: 'check' });
  });
});

describe('installing', () => {
  it('reports progress against a known total, then installing, then ready', async () => {
    const update = fakeUpdate([
      { event: 'Started', data: { contentLength: 200 } },
      { event: 'Progress', data: { chunkLength: 50 } },
      { event: 'Progress', data: { chunkLength: 101 } },
      { event: 'Progress', data: { chunkLength: 100 } },
      { event: 'Finished' },
    ]);
    const { store } = setup([async () => update]);
    await store.check(true);
    const seen: unknown[] = [];
    store.subscribe(() => seen.push(store.snapshot()));
    await store.install();
    expect(seen).toEqual([
      { phase: 'downloading', version: '0.2.0' },
      { phase: 'downloading', version: '0.2.0', progress: 0 },
      { phase: 'downloading', version: '0.2.0', progress: 25 },
      { phase: 'downloading', version: '0.2.0', progress: 76 },
      { phase: 'downloading', version: '0.2.0', progress: 100 },
      { phase: 'installing', version: '0.2.0' },
      { phase: 'ready', version: '0.2.0' },
    ]);
    expect(update.close).toHaveBeenCalledTimes(1);
  });

  it('shows no progress while the total is unknown', async () => {
    const { store } = setup([
      async () =>
        fakeUpdate([
          { event: 'Started', data: {} },
          { event: 'Progress', data: { chunkLength: 10 } },
        ]),
    ]);
    await store.check(true);
    const seen: unknown[] = [];
    store.subscribe(() => seen.push(store.snapshot()));
    await store.install();
    expect(seen.slice(0, 3)).toEqual([
      { phase: 'downloading', version: '0.2.0' },
      { phase: 'downloading', version: '0.2.0' },
      { phase: 'downloading', version: '0.2.0' },
    ]);
  });

  it('a failed install forgets the update; "Try again" checks afresh', async () => {
    const { store, check } = setup([async () => fakeUpdate([], true), async () => null]);
    await store.check(false);
    await store.install();
    expect(store.snapshot()).toEqual({ phase: 'error', error: 'install', version: '0.2.0' });
    await store.check(true);
    expect(check).toHaveBeenCalledTimes(2);
    expect(store.snapshot().phase).toBe('current');
  });

  it('installs only from "available"', async () => {
    const { store } = setup([async () => null]);
    await store.install();
    expect(store.snapshot().phase).toBe('idle');
  });
});

describe('ready and restart', () => {
  async function ready(restart?: ReturnType<typeof vi.fn>) {
    const context = setup([async () => fakeUpdate([{ event: 'Finished' }])], restart);
    await context.store.check(true);
    await context.store.install();
    return context;
  }

  it('ignores checks and dismissal once ready', async () => {
    const { store, check } = await ready();
    await store.check(true);
    store.dismiss();
    expect(store.snapshot()).toEqual({ phase: 'ready', version: '0.2.0' });
    expect(check).toHaveBeenCalledTimes(1);
  });

  it('keeps the state and adds the error when restarting fails, and never restarts twice at once', async () => {
    const attempt = deferred<void>();
    const restart = vi.fn(() => attempt.promise);
    const { store } = await ready(restart);
    const first = store.restart();
    await store.restart();
    expect(restart).toHaveBeenCalledTimes(1);
    attempt.reject(new Error('no'));
    await first;
    expect(store.snapshot()).toEqual({ phase: 'ready', version: '0.2.0', error: 'restart' });
  });
});
