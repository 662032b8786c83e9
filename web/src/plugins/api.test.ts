import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../platform/fakeBridge';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { connectPlugin, syncGoogleCalendar } from './api';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];

beforeEach(() => {
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
});

afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeBridge();
  setCurrentAccountId(null);
});

describe('paths and bodies', () => {
  it('connects Wispr Flow with no body in a browser and {client: "desktop"} on the desktop', async () => {
    await connectPlugin('wispr-flow');
    expect(calls[0].init.body).toBeUndefined();
    const bridge = installFakeBridge(() => ({
      status: 200,
      headers: { 'content-type': 'application/json' },
      body: '{"url":"u"}',
    }));
    await connectPlugin('wispr-flow');
    expect(bridge.invoke).toHaveBeenCalledWith('api_request', {
      request: expect.objectContaining({ path: '/api/plugins/wispr-flow/connect', body: '{"client":"desktop"}' }),
    });
  });
});

describe('calendar synchronisation loop', () => {
  it('repeats while more is left and stops at 30 passes', async () => {
    stub.answer = () => ({ result: { has_more: true } });
    await expect(syncGoogleCalendar()).resolves.toEqual({ result: { has_more: true } });
    expect(calls).toHaveLength(30);
  });

  it('stops as soon as nothing more is left', async () => {
    let pass = 0;
    stub.answer = () => ({ result: { has_more: ++pass < 3 } });
    await syncGoogleCalendar();
    expect(calls).toHaveLength(3);
  });

  it('stops with the session-changed error when the account switches between passes', async () => {
    stub.answer = () => {
      setCurrentAccountId('acc-2');
      return { result: { has_more: true } };
    };
    // The first answer itself already fails the account check inside the call.
    await expect(syncGoogleCalendar()).rejects.toMatchObject({
      status: 401,
      message: 'Your session changed. Sign in again.',
    });
    expect(calls).toHaveLength(1);
  });

  it('does not send the next pass after an account switch between passes', async () => {
    const fetchMock = globalThis.fetch as ReturnType<typeof vi.fn>;
    fetchMock.mockImplementation(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      // The switch happens while the answer body is read, after the call's own account check.
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (calls.length === 2) setCurrentAccountId('acc-2');
          controller.enqueue(new TextEncoder().encode('{"result":{"has_more":true}}'));
          controller.close();
        },
      });
      return new Response(body, { headers: { 'Content-Type': 'application/json' } });
    });
    await expect(syncGoogleCalendar()).rejects.toMatchObject({ message: 'Your session changed. Sign in again.' });
    expect(calls).toHaveLength(2);
  });
});
