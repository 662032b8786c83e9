import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCurrentAccountId } from '../api/context';
import { stubFetch, type FetchCall } from '../testing/fetchStub';
import { renderInApp } from '../testing/render';
import EventPage from './EventPage';

let stub: ReturnType<typeof stubFetch>;
let calls: FetchCall[];
let linked: Record<string, { id: string; name: string }>;

const context = () => ({
  event: { id: 'e1', title: 'Planning', starts_at: '2025-05-10T13:00:00Z', ends_at: '2025-05-10T14:00:00Z' },
  participants: ['ana@example.com', 'bia@example.com'].map((email) => ({
    name: email.slice(0, 3),
    email,
    person_id: linked[email]?.id ?? null,
    person_name: linked[email]?.name ?? null,
  })),
  linked_meetings: [],
  linked_meeting_ids: [],
  open_items: [],
  series_events: [],
});

beforeEach(() => {
  linked = { 'ana@example.com': { id: 'p1', name: 'Ana Lima' } };
  stub = stubFetch();
  calls = stub.calls;
  setCurrentAccountId('acc-1');
  stub.answer = (url, init) => {
    if (url.startsWith('/api/calendar/events/e1?')) return context();
    if (url.endsWith('/briefing')) return { content: '## Brief', generated_at: '2025-05-10T12:00:00Z', sources: [] };
    if (url.startsWith('/api/items?'))
      return { items: [{ id: 'p2', type: 'person', title: 'Bia Souza', status: 'active' }] };
    if (url === '/api/calendar/events/e1/people' && init.method === 'PUT') {
      const body = JSON.parse(String(init.body)) as { email: string; person_id: string };
      linked[body.email] = { id: body.person_id, name: 'Bia Souza' };
      return {};
    }
    return {};
  };
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setCurrentAccountId(null);
});

const renderPage = () =>
  renderInApp(
    <Routes>
      <Route path="/calendar/events/:id" element={<EventPage />} />
    </Routes>,
    { locale: 'en', path: '/calendar/events/e1' },
  );

const participantRow = (email: string) => screen.getByText(email).closest('li') as HTMLElement;

describe('event participants and their people', () => {
  it('shows who is linked, keeps one picker open at a time and links through the picker', async () => {
    renderPage();
    await screen.findByText('ana@example.com');
    const ana = participantRow('ana@example.com');
    expect(within(ana).getByRole('link', { name: 'Ana Lima' }).getAttribute('href')).toBe('/people/p1');
    expect(within(ana).getByRole('button', { name: 'Change person' })).toBeTruthy();
    const bia = participantRow('bia@example.com');
    expect(within(bia).getByText('Person not linked')).toBeTruthy();

    fireEvent.click(within(ana).getByRole('button', { name: 'Change person' }));
    expect(within(ana).getByLabelText('Find an existing person')).toBeTruthy();
    fireEvent.click(within(bia).getByRole('button', { name: 'Link person' }));
    expect(within(ana).queryByLabelText('Find an existing person')).toBeNull();
    const search = within(bia).getByLabelText('Find an existing person');
    fireEvent.change(search, { target: { value: 'Bia' } });
    fireEvent.click(await within(bia).findByRole('option', { name: /Bia Souza/ }));

    await waitFor(() =>
      expect(within(participantRow('bia@example.com')).getByRole('link', { name: 'Bia Souza' })).toBeTruthy(),
    );
    const put = calls.find((call) => call.init.method === 'PUT');
    expect(JSON.parse(String(put?.init.body))).toEqual({ email: 'bia@example.com', person_id: 'p2' });
    expect(within(participantRow('bia@example.com')).queryByLabelText('Find an existing person')).toBeNull();
    // The link announces a change: the brief is asked for again.
    await waitFor(() => expect(calls.filter((call) => call.url.endsWith('/briefing'))).toHaveLength(2));
  });

  it('keeps a failed link on the page and offers the series scope only for a series', async () => {
    stub.answer = ((base) => (url: string, init: RequestInit) => {
      if (init.method === 'PUT') return Promise.reject(new Error('Participante não encontrado neste compromisso.'));
      return base(url, init);
    })(stub.answer);
    renderPage();
    await screen.findByText('bia@example.com');
    expect(screen.getByRole('button', { name: 'This series' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'All' }).getAttribute('aria-pressed')).toBe('true');
    const bia = participantRow('bia@example.com');
    fireEvent.click(within(bia).getByRole('button', { name: 'Link person' }));
    fireEvent.change(within(bia).getByLabelText('Find an existing person'), { target: { value: 'Bia' } });
    fireEvent.click(await within(bia).findByRole('option', { name: /Bia Souza/ }));
    expect((await screen.findByRole('alert')).textContent).toBe('Participant not found in this event.');
    expect(within(participantRow('bia@example.com')).getByText('Person not linked')).toBeTruthy();
  });
});
