// The plugins section against the real service: the Google Calendar card through the
// loopback Google stand-in (connect, the provider's return, sync, the calendars), and the
// Wispr Flow card's states against a stand-in of the service's plugin answers.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startGoogleStandIn } from '../lib/google-standin.mjs';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

const plugins = (page) => page.locator('.plugins-section');
const dialog = (page) => page.getByRole('dialog', { name: 'Plugins' });

async function openCard(page, origin, name) {
  await page.goto(`${origin}/settings/user`);
  await plugins(page).getByRole('button', { name: 'Open plugins' }).click();
  await dialog(page).getByRole('button', { name: new RegExp(`^${name} · `) }).click();
  await dialog(page).locator('.plugin-title', { hasText: name }).waitFor();
}

describe('plugins section', () => {
  let google;
  let stack;
  let page;

  before(async () => {
    google = await startGoogleStandIn({
      calendars: [
        { kind: 'calendar#calendarListEntry', id: 'primary', summary: 'Work', primary: true, accessRole: 'owner' },
        { kind: 'calendar#calendarListEntry', id: 'home', summary: 'Home', accessRole: 'reader' },
      ],
      events: { primary: [], home: [] },
    });
    stack = await startStack({ args: google.serviceArgs, env: { ORVANE_GOOGLE_CLIENT_SECRET: 'test-secret' } });
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => {
    await stack?.close();
    await google?.close();
  });

  test('the chooser lists the four plugins with our marks and their names as text', async () => {
    await page.goto(`${stack.origin}/settings/user`);
    await plugins(page).getByRole('button', { name: 'Open plugins' }).click();
    const choices = dialog(page).locator('.plugin-choice');
    await choices.first().waitFor();
    assert.deepEqual(await choices.locator('img').evaluateAll((imgs) => imgs.map((img) => img.alt)), [
      'Google Calendar',
      'OpenAI',
      'Claude',
      'Wispr Flow',
    ]);
    // Every mark is served and decodes.
    const sizes = await choices
      .locator('img')
      .evaluateAll((imgs) => Promise.all(imgs.map((img) => img.decode().then(() => img.naturalWidth))));
    assert.ok(sizes.every((width) => width > 0), String(sizes));
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'plugin-choice');
  });

  test('Google Calendar: connect, the provider returns, sync brings the calendars, the selection saves', async () => {
    await openCard(page, stack.origin, 'Google Calendar');
    await dialog(page).getByRole('button', { name: /Connect Google Calendar/ }).click();
    // The stand-in consents at once; the service brings the page back to the card, which finishes.
    await page.waitForURL(/\/settings\/user/);
    const card = dialog(page).locator('[data-plugin="google-calendar"]');
    await card.getByText(/^Connected/).waitFor();
    // The return parameters left the address once finished.
    await page.waitForURL((url) => !url.searchParams.has('oauth') && !url.searchParams.has('plugin'));

    await card.getByRole('button', { name: /Sync now/ }).click();
    await card.getByRole('checkbox', { name: 'Work' }).waitFor();
    await card.getByText('Last sync').waitFor();
    assert.ok(google.log.some((line) => line.includes('calendarList')), google.log.join('\n'));

    // Tick "Home" and save: the service keeps that selection.
    const home = card.getByRole('checkbox', { name: 'Home' });
    await home.check();
    await card.getByRole('button', { name: 'Save calendars' }).click();
    await card.getByRole('button', { name: 'Save calendars' }).waitFor({ state: 'detached' });
    const state = JSON.parse((await apiFromPage(page, '/api/calendar/calendars')).body);
    assert.deepEqual(state.calendars.filter((entry) => entry.selected).map((entry) => entry.id).sort(), ['home', 'primary']);

    // Disconnecting asks first and leaves the card ready to connect again.
    await card.getByRole('button', { name: 'Disconnect' }).click();
    await card.getByText(/^Disconnect Google Calendar\?/).waitFor();
    await card.getByRole('button', { name: /^Disconnect/ }).last().click();
    await card.getByText(/^Disconnected/).waitFor();
  });

  test('a return with plugin_error shows the cancelled message and finishes nothing', async () => {
    const finishes = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/api/plugins/google-calendar/finish')) finishes.push(request.url());
    });
    await page.goto(`${stack.origin}/settings/user?plugin=google-calendar&oauth=${'x'.repeat(43)}&plugin_error=1`);
    await dialog(page).getByText('The connection was cancelled or expired. Try connecting again.').waitFor();
    await page.waitForURL((url) => url.search === '');
    assert.deepEqual(finishes, []);
  });
});

/** Answers the plugin routes in place of the service, from a state the test changes. */
async function wisprStandIn(page, origin, initial) {
  const stand = { state: { id: 'wispr-flow', ...initial }, calls: [], failRead: null, passes: [] };
  const json = (route, status, body) =>
    route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  await page.route(`${origin}/api/plugins**`, async (route) => {
    const request = route.request();
    const path = new URL(request.url()).pathname;
    stand.calls.push(`${request.method()} ${path}`);
    if (path === '/api/plugins' && request.method() === 'GET') {
      if (stand.failRead) return json(route, 503, { error: stand.failRead });
      const answer = { plugins: [stand.state] };
      // A background sync ends after it has been seen once.
      if (stand.state.syncing) stand.state = { ...stand.state, syncing: false, last_synced_at: new Date().toISOString() };
      return json(route, 200, answer);
    }
    if (path === '/api/plugins/wispr-flow/connect') {
      return json(route, 200, { url: `${origin}/settings/user?plugin=wispr-flow&oauth=${'w'.repeat(43)}` });
    }
    if (path === '/api/plugins/wispr-flow/finish') {
      stand.state = { ...stand.state, connected: true, account_name: 'ana@wispr.example', sync_since: '2026-01-05T12:00:00Z' };
      return json(route, 200, { plugin: stand.state });
    }
    if (path === '/api/plugins/wispr-flow/sync') {
      const pass = stand.passes.shift() ?? { meetings: 0, people: 0, suggestions: 0, has_more: false };
      stand.state = { ...stand.state, last_synced_at: new Date().toISOString(), result: pass };
      return json(route, 200, { plugin: stand.state, result: { has_more: pass.has_more } });
    }
    if (path === '/api/plugins/wispr-flow' && request.method() === 'DELETE') {
      stand.state = { ...stand.state, connected: false, account_name: null, result: null };
      return json(route, 200, { plugin: stand.state });
    }
    return route.continue();
  });
  return stand;
}

describe('Wispr Flow card states', () => {
  let stack;
  let context;
  let page;

  before(async () => {
    stack = await startStack();
    context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => {
    await stack?.close();
  });

  test('the service as it ships: not available yet, nothing to connect', async () => {
    await openCard(page, stack.origin, 'Wispr Flow');
    const card = dialog(page).locator('[data-plugin="wispr-flow"]');
    await card.getByText('This integration is not available yet. Try again later.').waitFor();
    assert.equal(await card.getByRole('button', { name: /Connect Wispr Flow/ }).isDisabled(), true);
  });

  test('connect, return, sync in passes, disconnect', async () => {
    const stand = await wisprStandIn(page, stack.origin, { connected: false, available: true });
    stand.passes.push(
      { meetings: 2, people: 1, suggestions: 3, has_more: true },
      { meetings: 5, people: 2, suggestions: 4, has_more: false },
    );
    await openCard(page, stack.origin, 'Wispr Flow');
    const card = dialog(page).locator('[data-plugin="wispr-flow"]');
    await card.getByText(/^Disconnected/).waitFor();
    await card.getByRole('button', { name: /Connect Wispr Flow/ }).click();
    await card.getByText('Connected · ana@wispr.example').waitFor();
    await card.getByText('Meetings from').waitFor();
    await page.waitForURL((url) => url.search === '');
    assert.equal(stand.calls.filter((call) => call.endsWith('/finish')).length, 1);

    await card.getByRole('button', { name: /Sync now/ }).click();
    await card.getByText('5 meetings · 2 new people · 4 Inbox suggestions').waitFor();
    assert.equal(stand.calls.filter((call) => call.endsWith('/sync')).length, 2);

    await card.getByRole('button', { name: 'Disconnect' }).click();
    await card.getByText(/^Disconnected$/).waitFor();
    await card.getByRole('button', { name: /Connect Wispr Flow/ }).waitFor();
    await page.unrouteAll({ behavior: 'wait' });
  });

  test('a background sync shows, then ends by itself', async () => {
    const stand = await wisprStandIn(page, stack.origin, {
      connected: true,
      available: true,
      syncing: true,
      account_name: 'ana@wispr.example',
    });
    await openCard(page, stack.origin, 'Wispr Flow');
    const card = dialog(page).locator('[data-plugin="wispr-flow"]');
    await card.getByText('Syncing…').waitFor();
    assert.equal(await card.getByRole('button', { name: /Sync now/ }).isDisabled(), true);
    await card.getByText('Last sync').waitFor();
    await card.getByText('Syncing…').waitFor({ state: 'detached' });
    assert.equal(await card.getByRole('button', { name: /Sync now/ }).isDisabled(), false);
    assert.ok(stand.calls.filter((call) => call === 'GET /api/plugins').length >= 2);
    await page.unrouteAll({ behavior: 'wait' });
  });

  test('a failed read offers to try again', async () => {
    const stand = await wisprStandIn(page, stack.origin, { connected: false, available: true });
    stand.failRead = 'Os plugins ainda não foram configurados neste ambiente.';
    await openCard(page, stack.origin, 'Wispr Flow');
    const card = dialog(page).locator('[data-plugin="wispr-flow"]');
    await card.getByText('Plugins have not been configured in this environment yet.').waitFor();
    stand.failRead = null;
    await card.getByRole('button', { name: 'Try again' }).click();
    await card.getByText(/^Disconnected/).waitFor();
    await page.unrouteAll({ behavior: 'wait' });
  });
});
