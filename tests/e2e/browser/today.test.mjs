// The day against the real service: open it, choose a focus, log unplanned work, complete a
// due item, close the day with one decision of each kind, see the evening face, reopen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

async function api(page, path, options) {
  const answer = await apiFromPage(page, path, options);
  assert.ok(answer.status < 300, `${options?.method ?? 'GET'} ${path}: ${answer.status} ${answer.body}`);
  return answer.body ? JSON.parse(answer.body) : null;
}

const create = async (page, body) => (await api(page, '/api/items', { method: 'POST', body })).item;
const read = async (page, id) => (await api(page, `/api/items/${id}`)).item;
const toast = (page, text) => page.locator('.toast', { hasText: text }).first();
const section = (page, title) =>
  page.locator('#main section.section', { has: page.locator('.section-title', { hasText: title }) });
const row = (scope, title) => scope.locator('article.item-row', { hasText: title });

function addDays(date, days) {
  const at = new Date(`${date}T12:00:00Z`);
  at.setUTCDate(at.getUTCDate() + days);
  return at.toISOString().slice(0, 10);
}

describe('the day', () => {
  let stack;
  let page;
  let today;
  const ids = {};

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
    today = (await api(page, '/api/today')).date;
    for (const [key, body] of [
      ['budget', { type: 'action', title: 'Draft the budget' }],
      ['plumber', { type: 'action', title: 'Call the plumber' }],
      ['trip', { type: 'action', title: 'Plan the trip' }],
      ['rent', { type: 'action', title: 'Pay the rent', due_date: today }],
      ['passport', { type: 'action', title: 'Renew the passport', due_date: today }],
      ['bruno', { type: 'person', title: 'Bruno Lima' }],
    ]) {
      ids[key] = (await create(page, body)).id;
    }
    // Two of the three focus items are set beforehand; the third is chosen on the page.
    for (const key of ['budget', 'plumber']) {
      await api(page, '/api/today/focus', { method: 'POST', body: { id: ids[key], date: today } });
    }
  });
  after(async () => stack?.close());

  test('"/" is the day page: before the day is opened it invites to open it', async () => {
    await page.goto(`${stack.origin}/`);
    await page.locator('.page-bar-name', { hasText: 'today' }).waitFor();
    const cta = page.locator('.day-cta');
    await cta.getByRole('heading', { name: 'Start the day' }).waitFor();
    assert.equal(await cta.locator('img').getAttribute('src'), '/bom_dia.png');
    assert.equal(await cta.locator('img').getAttribute('alt'), '');
    // Five open actions, no captures.
    assert.equal(await page.locator('.page-bar-meta').innerText(), '5 open actions, 0 captures');
    assert.equal(await page.locator('.page-bar-mark svg').count(), 1);
    // The Next list still has its own page.
    await page.goto(`${stack.origin}/next`);
    await page.locator('.page-bar-name', { hasText: 'next' }).waitFor();
  });

  test('opening the day shows the opening workspace in the page; a focus and notes are saved', async () => {
    await page.goto(`${stack.origin}/`);
    await page.getByRole('button', { name: 'Open the day' }).click();
    const bar = page.locator('.embedded-bar');
    await bar.getByText('day opening').waitFor();
    // No closing from here while the opening is shown.
    assert.equal(await page.getByRole('button', { name: 'Close the day' }).count(), 0);

    const focus = page.locator('#passo-3');
    await row(focus, 'Draft the budget').waitFor();
    await focus.getByRole('button', { name: 'choose focus' }).click();
    const dialog = page.getByRole('dialog', { name: 'Choose focus' });
    await dialog.locator('.focus-options').getByRole('button', { name: 'Plan the trip' }).click();
    await toast(page, "Plan the trip in today's focus.").waitFor();
    await dialog.waitFor({ state: 'detached' });
    await row(focus, 'Plan the trip').waitFor();
    assert.equal((await read(page, ids.trip)).focus_date, today);

    // The navigator opens a closed panel and brings it into view.
    const schedule = page.locator('#passo-2');
    assert.equal(await schedule.locator('.section-body').count(), 0);
    await page.locator('.step-nav').getByRole('link', { name: /schedule/ }).click();
    await row(schedule, 'Pay the rent').waitFor();

    await page.getByLabel('Notes and decisions').fill('\n  Ship the budget before lunch.  \n');
    await bar.getByRole('button', { name: 'Save draft' }).click();
    await toast(page, 'Day opening draft saved.').waitFor();

    const opening = (await api(page, '/api/today')).reviews.daily_open;
    assert.match(opening.content, new RegExp(`^# Day opening — ${today}\\n`));
    assert.match(opening.content, /## Focus — up to three actions\n\n(- .+\n){3}/);
    assert.ok(opening.content.endsWith('## Notes\n\nShip the budget before lunch.\n'), opening.content);

    await bar.getByRole('button', { name: 'back to dashboard' }).click();
    const notes = section(page, 'Day opening');
    await notes.getByText('Ship the budget before lunch.').waitFor();
    await page.getByRole('button', { name: 'Close the day' }).waitFor();
  });

  test('the opening notes are edited in place on the dashboard', async () => {
    const notes = section(page, 'Day opening');
    await notes.getByRole('button', { name: 'edit notes' }).click();
    const area = notes.getByLabel('Notes and decisions');
    assert.equal(await area.inputValue(), 'Ship the budget before lunch.');
    await area.fill('Ship the budget before lunch.\n\nCall Bruno after 3 pm.');
    await notes.getByRole('button', { name: 'save' }).click();
    await toast(page, 'Day opening notes saved.').waitFor();
    await notes.getByText('Call Bruno after 3 pm.').waitFor();
    const content = (await api(page, '/api/today')).reviews.daily_open.content;
    assert.ok(content.endsWith('## Notes\n\nShip the budget before lunch.\n\nCall Bruno after 3 pm.\n'), content);
    // The rest of the record is kept.
    assert.match(content, /## Focus — up to three actions/);
  });

  test('unplanned work is logged and a due item is completed from the dashboard', async () => {
    const focus = section(page, "Today's focus");
    await row(focus, 'Plan the trip').waitFor();
    assert.deepEqual(await focus.locator('.item-command').allInnerTexts(), ['remove', 'remove', 'remove']);
    assert.equal(await focus.locator('.item-command').first().getAttribute('data-command-key'), null);

    await section(page, 'Unplanned work').getByRole('button', { name: 'record' }).click();
    const dialog = page.getByRole('dialog', { name: 'Unplanned work' });
    await dialog.getByLabel('Work completed').fill('Fixed the printer for the team');
    await dialog.getByRole('button', { name: /Record/ }).click();
    await toast(page, 'Recorded.').waitFor();
    await dialog.waitFor({ state: 'detached' });

    const due = section(page, 'Due today and overdue');
    const rent = row(due, 'Pay the rent');
    assert.equal(await rent.locator('.item-command').getAttribute('data-command-key'), 'x');
    await rent.getByRole('button', { name: 'complete: Pay the rent' }).click();
    await toast(page, 'Completed.').waitFor();
    await row(section(page, 'Completed today'), 'Pay the rent').waitFor();
    await rent.waitFor({ state: 'detached' });
    assert.equal((await read(page, ids.rent)).status, 'done');
    assert.equal(await page.locator('.page-bar-meta').innerText(), '4 open actions, 0 captures');
  });

  test('"record" under today\'s meetings records a meeting of today with the meeting form', async () => {
    await page.goto(`${stack.origin}/`);
    await section(page, "Today's meetings").getByRole('button', { name: 'record' }).click();
    const dialog = page.getByRole('dialog', { name: 'Record meeting' });
    await dialog.getByLabel('Meeting', { exact: true }).fill('Budget sync with Bruno');
    // Nobody is preselected from the day page.
    const bruno = dialog.getByRole('checkbox', { name: 'Bruno Lima' });
    assert.equal(await bruno.isChecked(), false);
    await bruno.check();
    await dialog.getByLabel('Time (optional)').fill('00:01');
    await dialog.getByRole('button', { name: 'Record meeting' }).click();
    await toast(page, 'Meeting recorded.').waitFor();
    await page.waitForURL(/\/i\/[^/]+$/);
    const id = decodeURIComponent(new URL(page.url()).pathname.split('/').pop());
    const meeting = await read(page, id);
    assert.equal(meeting.type, 'meeting');
    assert.equal(meeting.title, 'Budget sync with Bruno');
    // 00:01 of the day in the account's zone (São Paulo, UTC−3 all year).
    assert.equal(new Date(meeting.happens_at).toISOString(), `${today}T03:01:00.000Z`);
    assert.deepEqual(
      meeting.people.map((entry) => [entry.person_id, entry.role]),
      [[ids.bruno, 'involved']],
    );
    const meetings = (await api(page, '/api/today')).meetings;
    assert.deepEqual(
      meetings.map((entry) => entry.id),
      [id],
    );
    await page.goto(`${stack.origin}/`);
    await row(section(page, "Today's meetings"), 'Budget sync with Bruno').waitFor();
  });

  let closingPath;
  test('closing the day decides each open item: focus tomorrow, waiting with a person, someday, cancel', async () => {
    await page.goto(`${stack.origin}/`);
    await page.getByRole('button', { name: 'Close the day' }).click();
    await page.waitForURL(/\/reviews\/[^/]+$/);
    closingPath = new URL(page.url()).pathname;
    await page.locator('.page-bar-name', { hasText: 'reviews / closing' }).waitFor();

    // What happened: the completed item and the logged work.
    await page.locator('.step-nav').getByRole('link', { name: /happened/ }).click();
    const happened = page.locator('#passo-1');
    await row(happened, 'Pay the rent').waitFor();
    await row(happened, 'Fixed the printer for the team').waitFor();

    const open = page.locator('#passo-3');
    const decide = async (title, label) => row(open, title).getByRole('button', { name: label, exact: true }).click();

    await decide('Draft the budget', 'focus tomorrow');
    await toast(page, 'Draft the budget scheduled for tomorrow.').waitFor();

    await decide('Call the plumber', 'waiting');
    const waiting = page.getByRole('dialog', { name: 'Move Call the plumber to Waiting' });
    await waiting.getByLabel('Delivery owner').selectOption({ label: 'Bruno Lima' });
    assert.equal(await waiting.locator('.date-input').inputValue(), addDays(today, 1));
    await waiting.getByRole('button', { name: /move to Waiting/ }).click();
    await toast(page, 'Call the plumber is now a waiting item.').waitFor();
    await waiting.waitFor({ state: 'detached' });

    await decide('Plan the trip', 'someday');
    await toast(page, 'Plan the trip in Someday.').waitFor();

    await decide('Renew the passport', 'cancel');
    await toast(page, 'Renew the passport cancelled.').waitFor();

    const tomorrow = addDays(today, 1);
    const budget = await read(page, ids.budget);
    assert.equal(budget.focus_date, tomorrow);
    const plumber = await read(page, ids.plumber);
    assert.equal(plumber.type, 'waiting');
    assert.equal(plumber.follow_up_date, tomorrow);
    assert.ok((plumber.people ?? []).some((entry) => entry.person_id === ids.bruno), JSON.stringify(plumber.people));
    assert.equal((await read(page, ids.trip)).type, 'someday');
    assert.equal((await read(page, ids.passport)).status, 'cancelled');
  });

  test('the closing record is confirmed, and the day says good evening', async () => {
    await page.getByLabel('What moved forward').fill('- Paid the rent\n- Fixed the printer');
    await page.getByLabel('Tomorrow').fill('- Draft the budget');
    await page.getByLabel('I updated the sources of truth with completions, next actions and follow-ups.').check();
    await page.getByRole('button', { name: 'Close the day', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Complete day closing' });
    await dialog.getByRole('heading', { name: 'What moved forward' }).waitFor();
    await dialog.getByRole('button', { name: /confirm, close the day/ }).click();
    await toast(page, 'Day closed with a saved snapshot.').waitFor();
    await page.getByText('Day snapshot saved. Reopen to make corrections; the history preserves each change.').waitFor();
    await page.getByText(/Period snapshot: \d+ characters of stored evidence\./).waitFor();

    const day = await api(page, '/api/today');
    assert.equal(day.reviews.daily_close.status, 'completed');
    assert.equal(
      day.reviews.daily_close.content,
      `# Day closing — ${today}\n\n## What moved forward\n\n- Paid the rent\n- Fixed the printer\n\n` +
        '## Tomorrow\n\n- Draft the budget\n\n## Closing\n\n' +
        '- [x] I updated the sources of truth with completions, next actions and follow-ups.\n' +
        '- [ ] I captured open items in the Inbox.\n',
    );
    // Closing the day closes its opening too.
    assert.equal(day.reviews.daily_open.status, 'completed');

    await page.goto(`${stack.origin}/`);
    const cta = page.locator('.day-cta');
    await cta.getByRole('heading', { name: 'Good evening' }).waitFor();
    assert.equal(await cta.locator('img').getAttribute('src'), '/boa_noite.png');
    // With a filter on, the same day shows its dashboard instead.
    await page.goto(`${stack.origin}/?situation=open`);
    const opening = section(page, 'Day opening');
    await opening.getByRole('link', { name: 'view record' }).waitFor();
    assert.equal(await page.locator('.day-cta').count(), 0);
    assert.equal(await opening.getByRole('button', { name: 'edit notes' }).count(), 0);
    assert.match(await opening.locator('.section-hint').innerText(), /^closed with the day on \d\d\/\d\d/);

    // The opening's own page shows its record read-only, closed with the day.
    await opening.getByRole('link', { name: 'view record' }).click();
    await page.locator('.page-bar-name', { hasText: 'reviews / opening' }).waitFor();
    await page.getByText('Day plan saved. Reopen to make corrections; the history preserves each change.').waitFor();
    await page.locator('#main .markdown').getByText('Call Bruno after 3 pm.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Save draft' }).count(), 0);
    await page.getByRole('button', { name: 'Reopen for correction' }).waitFor();

    await page.goto(`${stack.origin}/`);
    await page.getByRole('link', { name: 'View day summary' }).click();
    await page.waitForURL(`${stack.origin}${closingPath}`);
  });

  test('reopening the closing for correction brings the record back into the fields', async () => {
    await page.getByRole('button', { name: 'Reopen for correction' }).click();
    await toast(page, 'Day closing reopened for correction.').waitFor();
    await page.locator('#passo-5').waitFor();
    assert.equal(await page.getByLabel('What moved forward').inputValue(), '- Paid the rent\n- Fixed the printer');
    assert.equal(await page.getByLabel('Tomorrow').inputValue(), '- Draft the budget');
    assert.equal(
      await page.getByLabel('I updated the sources of truth with completions, next actions and follow-ups.').isChecked(),
      true,
    );
    assert.equal(await page.getByLabel('I captured open items in the Inbox.').isChecked(), false);
    await page.getByLabel('Open items', { exact: true }).fill('- Budget review with Bruno');
    await page.getByRole('button', { name: 'Save draft' }).click();
    await toast(page, 'Day closing draft saved.').waitFor();
    const day = await api(page, '/api/today');
    assert.notEqual(day.reviews.daily_close.status, 'completed');
    assert.match(day.reviews.daily_close.content, /## Open items\n\n- Budget review with Bruno\n/);

    // The closing is open again: the day shows its dashboard, with "Close the day".
    await page.goto(`${stack.origin}/`);
    await page.getByRole('button', { name: 'Close the day' }).waitFor();
  });

  test('the suggestion drafts the closing texts from the day and is adopted only on request', async () => {
    await page.goto(`${stack.origin}${closingPath}`);
    await page.locator('#passo-5').waitFor();
    const before = await page.getByLabel('What moved forward').inputValue();
    await page.getByRole('button', { name: 'suggest with AI' }).click();
    await toast(page, "AI unavailable; draft created from today's data.").waitFor();
    const suggestion = page.locator('.suggestion');
    await suggestion.getByText('Suggestion · local draft').waitFor();
    assert.equal(await page.getByLabel('What moved forward').inputValue(), before);
    await suggestion.getByRole('button', { name: 'use as draft' }).click();
    await toast(page, 'Suggestion adopted as a draft; review before completing.').waitFor();
    assert.equal(await suggestion.count(), 0);
    assert.match(await page.getByLabel('What moved forward').inputValue(), /Pay the rent/);
  });
});
