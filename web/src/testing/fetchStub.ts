import { vi } from 'vitest';

export interface FetchCall {
  url: string;
  init: RequestInit;
}

/**
 * Replaces `fetch` with a recorder that answers JSON from `answer`; call in `beforeEach`
 * (and `vi.unstubAllGlobals()` after). The catalogue tests read what each function sends.
 */
export function stubFetch() {
  const stub = {
    calls: [] as FetchCall[],
    answer: (() => ({})) as (url: string, init: RequestInit) => unknown,
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      stub.calls.push({ url, init });
      const body = await stub.answer(url, init);
      return new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    }),
  );
  return stub;
}
