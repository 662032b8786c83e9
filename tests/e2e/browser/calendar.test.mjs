// The calendar against the real service and a loopback stand-in for Google: connect
// through the OAuth flow, see the month, open an event, link an attendee to a person and
// read the brief in each scope.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startGoogleStandIn } from '../lib/google-standin.mjs';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

const ZONE = 'America/Sao_Paulo';

/** Waits for the brief; a brief error fails with its text instead of a timeout. */
async function briefShown(page) {
  const brief = page.getByText(/^Brief generated /);
  const failed = page.locator('.event-page .error-note');
  await brief.or(failed).first().waitFor();
  if (await failed.count()) assert.fail(`brief failed: ${await failed.first().textContent()}`);
}
const dayIn = (ms) => new Intl.DateTimeFormat('en-CA', { timeZone: ZONE }).format(ms);
const DAY_MS = 86_400_000;

// São Paulo has kept UTC−3 all year since 2019.
const localToUtc = (date, hour) => new Date(`${date}T${String(hour + 3).padStart(2, '0')}:00:00Z`).toISOString();

function googleEvents(today) {
  const tomorrow = dayIn(Date.parse(`${today}T15:00:00Z`) + DAY_MS);
  const lastWeek = dayIn(Date.parse(`${today}T15:00:00Z`) - 7 * DAY_MS);
  const attendees = [
    { email: 'me@example.com', self: true, responseStatus: 'accepted' },
    {
      email: 'ana.lima@example.com',
      displayName: 'Ana Lima',
      responseStatus: 'accepted',
    },
    {
      email: 'room@example.com',
      displayName: 'Room 4',
      resource: true,
      responseStatus: 'accepted',
    },
  ];
  const occurrence = (date, id) => ({
    kind: 'calendar#event',
    id,
    status: 'confirmed',
    summary: 'Planning with Ana',
    htmlLink: `https://calendar.example/${id}`,
    iCalUID: 'planning@example.com',
    recurringEventId: 'planning',
    originalStartTime: { dateTime: localToUtc(date, 14) },
    start: { dateTime: localToUtc(date, 14), timeZone: ZONE },
    end: { dateTime: localToUtc(date, 15), timeZone: ZONE },
    attendees,
  });
  return [
    occurrence(today, 'planning_today'),
    occurrence(lastWeek, 'planning_last_week'),
    {
      kind: 'calendar#event',
      id: 'offsite',
      status: 'confirmed',
      summary: 'Team offsite',
      iCalUID: 'offsite@example.com',
      start: { date: today },
      end: { date: tomorrow },
    },
  ];
}

describe('calendar pages', () => {
  let google;
  let stack;
  let page;
  const today = dayIn(Date.now());

  before(async () => {
    google = await startGoogleStandIn({
      calendars: [
        {
          kind: 'calendar#calendarListEntry',
          id: 'primary',
          summary: 'Work',
          primary: true,
          accessRole: 'owner',
        },
      ],
      events: { primary: googleEvents(today) },
    });
    stack = await startStack({
      args: google.serviceArgs,
      env: { ORVANE_GOOGLE_CLIENT_SECRET: 'test-secret' },
    });
    const context = await stack.browser.newContext({
      viewport: { width: 1280, height: 850 },
    });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => {
    await stack?.close();
    await google?.close();
  });

  test('before connecting, the page leads to the plugin card', async () => {
    await page.goto(`${stack.origin}/calendar`);
    const link = page.getByRole('link', { name: 'Connect Google Calendar' });
    await link.waitFor();
    assert.equal(await link.getAttribute('href'), '/settings/user?plugin=google-calendar');
  });

  test('connecting through Google brings the month in', async () => {
    const connect = await apiFromPage(page, '/api/plugins/google-calendar/connect', { method: 'POST' });
    assert.equal(connect.status, 200, connect.body);
    // The browser walks the provider's consent and comes back with the oauth state, which
    // the settings page finishes (and then drops from its address).
    const returned = page.waitForRequest(
      (request) => request.isNavigationRequest() && /\/settings\/user\?.*oauth=/.test(request.url()),
    );
    const finished = page.waitForResponse((response) =>
      response.url().endsWith('/api/plugins/google-calendar/finish'),
    );
    await page.goto(JSON.parse(connect.body).url);
    const back = new URL((await returned).url());
    const state = back.searchParams.get('oauth');
    assert.equal(back.searchParams.get('plugin'), 'google-calendar');
    const finish = await finished;
    assert.ok(finish.status() < 300, await finish.text());
    assert.deepEqual(JSON.parse(finish.request().postData()), { state });
    // A replayed state is refused.
    const replay = await apiFromPage(page, '/api/plugins/google-calendar/finish', { method: 'POST', body: { state } });
    assert.ok(replay.status >= 400, replay.body);

    await page.goto(`${stack.origin}/calendar`);
    await page.getByText(/^Updated /).waitFor();
    const calendars = JSON.parse((await apiFromPage(page, '/api/calendar/calendars')).body).calendars;
    if (!calendars.some((entry) => entry.selected)) {
      const chosen = await apiFromPage(page, '/api/calendar/calendars', {
        method: 'PUT',
        body: { ids: ['primary'] },
      });
      assert.ok(chosen.status < 300, chosen.body);
      await page.getByRole('button', { name: 'refresh' }).click();
    }
    const day = page.locator('.calendar-day-events');
    const rows = day.locator('a.calendar-event');
    await rows.filter({ hasText: 'Planning with Ana' }).waitFor();
    // All-day first, then timed; the attendee summary leaves out the user and the room.
    assert.deepEqual(await rows.locator('.calendar-event-title').allTextContents(), [
      'Team offsite',
      'Planning with Ana',
    ]);
    assert.match(await rows.nth(0).textContent(), /All day/);
    assert.match(await rows.nth(1).locator('.calendar-event-meta').textContent(), /^Ana Lima · Recurring$/);
    assert.match(await rows.nth(1).locator('.calendar-event-time').textContent(), /^14:00\s*15:00$/);
    // Today's button counts both events.
    await page.getByRole('button', { name: /, 2$/, pressed: true }).waitFor();
  });

  test('an event links its attendee to a person and lists its series', async () => {
    const created = await apiFromPage(page, '/api/items', {
      method: 'POST',
      body: { type: 'person', title: 'Ana Lima' },
    });
    const person = JSON.parse(created.body).item;
    await page.locator('a.calendar-event', { hasText: 'Planning with Ana' }).click();
    await page.waitForURL(/\/calendar\/events\/[^/]+$/);
    await page.locator('.page-bar-label', { hasText: 'Planning with Ana' }).waitFor();

    const row = page.locator('.event-participant', {
      hasText: 'ana.lima@example.com',
    });
    await row.getByText('Person not linked').waitFor();
    await row.getByRole('button', { name: 'Link person' }).click();
    await row.getByLabel('Find an existing person').fill('Ana');
    await row.getByRole('option', { name: /Ana Lima/ }).click();
    const linked = row.getByRole('link', { name: 'Ana Lima' });
    await linked.waitFor();
    assert.equal(await linked.getAttribute('href'), `/people/${encodeURIComponent(person.id)}`);

    // Other occurrences of the series are listed.
    await page.locator('section.section', { hasText: 'Recurring series history' }).getByRole('link').first().waitFor();
  });

  test('a meeting record links to the occurrence and unlinks again', async () => {
    await apiFromPage(page, '/api/items', {
      method: 'POST',
      body: { type: 'meeting', title: 'Planning minutes', status: 'done' },
    });
    const records = page.locator('section.section', { hasText: 'Records for this occurrence' });
    await records.getByText('This occurrence has no linked record yet.').waitFor();
    await records.getByRole('button', { name: 'Link meeting' }).click();
    await records.getByLabel('Find an existing meeting').fill('Planning minutes');
    await records.getByRole('option', { name: /Planning minutes/ }).click();
    const linked = records.getByRole('listitem').filter({ hasText: 'Planning minutes' });
    await linked.waitFor();
    assert.match(await linked.getByRole('link').getAttribute('href'), /^\/i\//);
    await linked.getByRole('button', { name: 'Unlink' }).click();
    await records.getByText('This occurrence has no linked record yet.').waitFor();
  });

  test('the brief reads in each scope', async () => {
    await briefShown(page);
    for (const scope of ['People', 'This series', 'All']) {
      const button = page.getByRole('group', { name: 'Brief context' }).getByRole('button', { name: scope });
      await button.click();
      assert.equal(await button.getAttribute('aria-pressed'), 'true');
      await briefShown(page);
      assert.ok((await page.locator('.event-brief').textContent()).trim().length > 0);
    }
  });
});
