import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { deferred } from '../testing/deferred';
import { renderInApp } from '../testing/render';
import { SearchPalette } from './SearchPalette';
import { tagOptions } from './TagPicker';

type Answer = ReturnType<typeof deferred<Response>>;
let requests: { q: string; answer: Answer }[];

beforeEach(() => {
  vi.useFakeTimers();
  requests = [];
  setCurrentAccountId('acc-1');
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string) => {
      const answer = deferred<Response>();
      requests.push({ q: new URL(url, 'http://x').searchParams.get('q') ?? '', answer });
      return answer.promise;
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const json = (items: unknown[]) =>
  new Response(JSON.stringify({ items, has_more: false }), { headers: { 'Content-Type': 'application/json' } });

describe('search palette', () => {
  const open = () => {
    renderInApp(<SearchPalette />, { locale: 'en' });
    act(() => {
      window.dispatchEvent(new Event('orvane:search'));
    });
    return screen.getByRole('textbox', { name: 'Search records' });
  };

  it('waits 160 ms after the last change; a third character within the wait makes one request', async () => {
    const box = open();
    fireEvent.change(box, { target: { value: 'r' } });
    expect(screen.getByText('Type at least two characters.')).toBeTruthy();
    fireEvent.change(box, { target: { value: 're' } });
    expect(screen.getByText('Nothing found.')).toBeTruthy();
    act(() => vi.advanceTimersByTime(100));
    fireEvent.change(box, { target: { value: 'reu' } });
    act(() => vi.advanceTimersByTime(159));
    expect(requests).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(requests.map((r) => r.q)).toEqual(['reu']);
  });

  it('ignores an answer for a query that has changed since', async () => {
    const box = open();
    fireEvent.change(box, { target: { value: 'ab' } });
    act(() => vi.advanceTimersByTime(160));
    fireEvent.change(box, { target: { value: 'abc' } });
    act(() => vi.advanceTimersByTime(160));
    await act(async () => requests[1].answer.resolve(json([{ id: '2', type: 'note', title: 'New' }])));
    await act(async () => requests[0].answer.resolve(json([{ id: '1', type: 'note', title: 'Old' }])));
    expect(screen.queryByText('Old')).toBeNull();
    expect(screen.getByText('New')).toBeTruthy();
    expect(document.querySelector('.palette-result.active .palette-type')?.textContent).toBe('Note');
  });

  it('Ctrl+K toggles it, but not while a modal dialog is open', () => {
    renderInApp(<SearchPalette />, { locale: 'en' });
    const press = () => act(() => void fireEvent.keyDown(window, { key: 'K', ctrlKey: true }));
    press();
    expect(screen.queryByRole('dialog', { name: 'Search records' })).not.toBeNull();
    press();
    expect(screen.queryByRole('dialog', { name: 'Search records' })).toBeNull();
    const modal = document.createElement('div');
    modal.className = 'modal';
    modal.setAttribute('role', 'dialog');
    document.body.append(modal);
    press();
    expect(screen.queryByRole('dialog', { name: 'Search records' })).toBeNull();
    modal.remove();
  });
});

describe('tag options', () => {
  it.each([
    [['casa', 'trabalho'], [], '#Casa  Nova', true, ['criar:casa nova']],
    [['casa', 'casamento', 'trabalho'], ['zeta'], 'casa', true, ['casa', 'casamento']],
    [['ética', 'abacate'], ['zeta'], '', true, ['abacate', 'ética', 'zeta']],
    [['casa'], [], 'novo', false, []],
  ])('catalogue %j, value %j, query %j', (catalogue, value, query, allowCreate, expected) =>
    expect(
      tagOptions(catalogue, value, query, allowCreate).map((option) =>
        option.create ? `criar:${option.tag}` : option.tag,
      ),
    ).toEqual(expected),
  );
});
