import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { importData, newIdempotencyKey, saveAutonomyRule } from './api';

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

describe('paths and bodies', () => {
  it('imports with the document as read and the given idempotency key', async () => {
    const key = newIdempotencyKey();
    expect(key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await importData('{"source":"x","items":[]}', true, key);
    expect(calls[0].url).toBe('/api/import?update_existing=1');
    expect(calls[0].init.body).toBe('{"source":"x","items":[]}');
    expect(new Headers(calls[0].init.headers).get('Idempotency-Key')).toBe(key);
  });
});

describe('autonomy rules', () => {
  it('puts a dotted operation key into the path as it is', async () => {
    await saveAutonomyRule('capture.create', true, 'ok');
    expect(calls[0].url).toBe('/api/autonomy/capture.create');
    expect(calls[0].init.method).toBe('PUT');
    expect(JSON.parse(String(calls[0].init.body))).toEqual({ allowed: true, note: 'ok' });
  });

  it.each(['../agents/x', 'item.update?x=1', 'a/b', '', 'item.update#x'])(
    'refuses %j without sending anything',
    async (operation) => {
      await expect(saveAutonomyRule(operation, true, '')).rejects.toMatchObject({
        status: 400,
        message: `Unknown operation: ${operation}.`,
      });
      expect(calls).toHaveLength(0);
    },
  );
});
