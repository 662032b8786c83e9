import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { requestBrief } from './api';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];

beforeEach(() => {
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
});

afterEach(() => {
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

describe('brief requests', () => {
  it('share one request while in flight and ask again once settled', async () => {
    const releases: (() => void)[] = [];
    const release = () => releases.forEach((fn) => fn());
    stub.answer = () => new Promise((resolve) => releases.push(() => resolve({ content: 'brief' })));
    const first = requestBrief('e/1', 'all', 'en:UTC');
    const second = requestBrief('e/1', 'all', 'en:UTC');
    const other = requestBrief('e/1', 'people', 'en:UTC');
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    release();
    await expect(first).resolves.toEqual({ content: 'brief' });
    expect(await second).toBe(await first);
    await other;
    expect(calls[0].url).toBe('/api/calendar/events/e%2F1/briefing');
    stub.answer = () => ({ content: 'again' });
    await expect(requestBrief('e/1', 'all', 'en:UTC')).resolves.toEqual({ content: 'again' });
    expect(calls).toHaveLength(3);
  });

  it('forgets a failed request so the next ask goes out', async () => {
    stub.answer = () => Promise.reject(new Error('offline'));
    await expect(requestBrief('e1', 'all', 'k')).rejects.toThrow('offline');
    stub.answer = () => ({ content: 'ok' });
    await expect(requestBrief('e1', 'all', 'k')).resolves.toEqual({ content: 'ok' });
  });
});
