import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { renderInApp } from '../testing/render';
import { ToastNotifier } from '../ui/toast';
import { MeetingForm } from './MeetingForm';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];

beforeEach(() => {
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
  stub.answer = (url) => {
    if (url === '/api/people') {
      return {
        items: [
          { id: 'p1', title: 'Ana' },
          { id: 'p2', title: 'Bia' },
        ],
      };
    }
    if (url === '/api/items') return { item: { id: 'm1', title: 'Sync' } };
    if (url.startsWith('/api/tags')) return { tags: [] };
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const posts = () => calls.filter((call) => call.url === '/api/items');

describe('meeting form', () => {
  it('asks for a title, then records with the preselected and ticked participants', async () => {
    const done = vi.fn();
    renderInApp(
      <ToastNotifier>
        <MeetingForm personId="p2" onDone={done} onCancel={() => {}} />
      </ToastNotifier>,
      { locale: 'en' },
    );
    const bia = (await screen.findByRole('checkbox', { name: 'Bia' })) as HTMLInputElement;
    expect(bia.checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Ana' }) as HTMLInputElement).checked).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: /Record meeting/ }));
    expect(screen.getByText('Enter a title and date to record the meeting.')).toBeTruthy();
    expect(posts()).toHaveLength(0);
    fireEvent.change(screen.getByLabelText('Meeting'), { target: { value: 'Sync' } });
    expect(screen.queryByText('Enter a title and date to record the meeting.')).toBeNull();

    fireEvent.click(screen.getByRole('checkbox', { name: 'Ana' }));
    fireEvent.change(screen.getByLabelText('Time (optional)'), { target: { value: '00:00' } });
    fireEvent.click(screen.getByRole('button', { name: /Record meeting/ }));
    await waitFor(() => expect(done).toHaveBeenCalledWith({ id: 'm1', title: 'Sync' }));
    const body = JSON.parse(String(posts()[0].init.body)) as Record<string, unknown>;
    expect(body).toMatchObject({ type: 'meeting', title: 'Sync', status: 'done' });
    expect(body.people).toEqual([
      { id: 'p2', role: 'involved' },
      { id: 'p1', role: 'involved' },
    ]);
    expect(await screen.findByText('Meeting recorded.')).toBeTruthy();
  });
});
