import { cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item } from '../items/api';
import { renderInApp } from '../testing/render';
import { InboxPage } from './InboxPage';

let captures: Item[] = [];
const asked: string[] = [];

beforeEach(() => {
  asked.length = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      asked.push(url);
      const body = url.startsWith('/api/items') ? { items: captures, has_more: false } : { items: [], tags: [] };
      return new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } });
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('InboxPage', () => {
  it('asks for open captures oldest first, and says so when there are none', async () => {
    captures = [];
    renderInApp(<InboxPage />, { locale: 'en', path: '/inbox' });
    expect(await screen.findByText('Nothing in the Inbox. Capture a thought in the bar below.')).toBeTruthy();
    const list = new URL(
      asked.find((url) => url.startsWith('/api/items'))!,
      'http://x',
    );
    expect(Object.fromEntries(list.searchParams)).toMatchObject({
      type: 'capture',
      order: 'created',
      dir: 'asc',
      completion: 'open',
    });
    expect(asked).toContain('/api/people');
  });

  it('marks meeting suggestions and offers "process" only for open captures', async () => {
    captures = [
      { id: 'a', type: 'capture', title: 'Weekly sync with Ana', status: 'inbox', subtype: 'meeting_suggestion' },
      { id: 'b', type: 'capture', title: 'Buy stamps', status: 'inbox' },
      { id: 'c', type: 'capture', title: 'Old thought', status: 'processed' },
    ];
    renderInApp(<InboxPage />, { locale: 'en', path: '/inbox?situation=all' });
    await screen.findByText('Old thought');
    const cards = Array.from(document.querySelectorAll('.capture-list > .capture-card'));
    expect(cards).toHaveLength(3);
    expect(cards[0].querySelector('.capture-suggestion')?.textContent).toBe('Meeting suggestion · Wispr Flow');
    expect(cards[0].querySelector('.capture-source')?.textContent).toBe(' · Wispr Flow');
    expect(cards[1].querySelector('.capture-suggestion')).toBeNull();
    expect(screen.getByRole('button', { name: 'process: Buy stamps' }).dataset.commandKey).toBe('p');
    expect(cards[2].querySelector('.item-command')).toBeNull();
    expect(screen.queryByText(/Nothing in the Inbox/)).toBeNull();
  });
});
