// The item page against the real service: title and dates edited in place (dates in words),
// rich-text notes added and edited, a person and a record linked, completion, undo from the
// history, and a stale edit from a second tab answered by reading the item again.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

async function create(page, body) {
  const answer = await apiFromPage(page, '/api/items', {
    method: 'POST',
    body,
  });
  assert.ok(answer.status < 300, `create ${body.type}: ${answer.status} ${answer.body}`);
  return JSON.parse(answer.body).item;
}

async function read(page, id) {
  const answer = await apiFromPage(page, `/api/items/${encodeURIComponent(id)}`);
  assert.equal(answer.status, 200, answer.body);
  return JSON.parse(answer.body).item;
}

/** Waits until the stored item satisfies `check` (the page saves asynchronously). */
async function until(page, id, check, what) {
  const deadline = Date.now() + 10_000;
  let item;
  while (Date.now() < deadline) {
    item = await read(page, id);
    if (check(item)) return item;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`${what}: ${JSON.stringify(item)}`);
}

/** Tomorrow in the account's zone, as the page's date words read it. */
async function tomorrowOfAccount(page) {
  const me = JSON.parse((await apiFromPage(page, '/api/me')).body).account;
  const today = new Intl.DateTimeFormat('en-CA', {
    timeZone: me.timezone || 'America/Sao_Paulo',
  }).format(new Date());
  const next = new Date(`${today}T12:00:00Z`);
  next.setUTCDate(next.getUTCDate() + 1);
  return next.toISOString().slice(0, 10);
}

const toast = (page, text) => page.locator('.toast', { hasText: text });
const section = (page, title) =>
  page.locator('section.section', {
    has: page.locator('.section-title', { hasText: title }),
  });
const open = async (page, origin, item) => {
  await page.goto(`${origin}/i/${encodeURIComponent(item.id)}`);
  await page.locator('.page-bar-title', { hasText: item.title }).waitFor();
};

describe('item page', () => {
  let stack;
  let context;
  let page;

  before(async () => {
    stack = await startStack();
    context = await stack.browser.newContext({
      viewport: { width: 1280, height: 850 },
    });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => stack?.close());

  test('title and a due date in words are edited in place; undo from the history puts the title back', async () => {
    const item = await create(page, {
      type: 'action',
      title: 'Call the plumber',
    });
    await open(page, stack.origin, item);

    await page.locator('.page-bar-title').click();
    await page.getByLabel('Title', { exact: true }).fill('Call the plumber about the boiler');
    await page.keyboard.press('Enter');
    await toast(page, 'Title updated.').waitFor();
    await page
      .locator('.page-bar-title', {
        hasText: 'Call the plumber about the boiler',
      })
      .waitFor();

    // Only spaces: the box closes and nothing is sent.
    const before = (await read(page, item.id)).revision;
    await page.locator('.page-bar-title').click();
    await page.getByLabel('Title', { exact: true }).fill('   ');
    await page.keyboard.press('Enter');
    await page.locator('.page-bar-title').waitFor();
    assert.equal((await read(page, item.id)).revision, before);

    await page.getByRole('button', { name: 'due date: set' }).click();
    await page.getByLabel('due date', { exact: true }).fill('amanhã');
    await page.keyboard.press('Enter');
    await toast(page, 'Field updated.').waitFor();
    const tomorrow = await tomorrowOfAccount(page);
    await until(page, item.id, (stored) => stored.due_date === tomorrow, 'due date is tomorrow');
    await page.getByRole('button', { name: `due date: ${tomorrow}` }).waitFor();

    const history = section(page, 'History');
    const titleLine = history.locator('li', {
      hasText: 'Change · Title: Call the plumber → Call the plumber about the boiler',
    });
    await titleLine.waitFor();
    // The due date line offers undo too; the title's is the one pressed.
    await history
      .locator('li', { hasText: `Change · Due date: — → ${tomorrow}` })
      .getByRole('button', { name: 'undo' })
      .waitFor();
    await titleLine.getByRole('button', { name: 'undo' }).click();
    await toast(page, 'Change undone.').waitFor();
    await page.locator('.page-bar-title', { hasText: /^Call the plumber$/ }).waitFor();
    assert.equal((await read(page, item.id)).title, 'Call the plumber');
    await history.locator('li', { hasText: 'Correction of a previous change.' }).waitFor();
  });

  test('a rich-text note with bold, a list and a link is added, shown and edited', async () => {
    const item = await create(page, { type: 'action', title: 'Plan the trip' });
    await open(page, stack.origin, item);
    const notes = section(page, 'Notes');
    await notes.getByText('No notes.').waitFor();

    await notes.getByRole('button', { name: 'New note' }).click();
    const dialog = page.getByRole('dialog', { name: 'New note' });
    const text = dialog.getByRole('textbox', { name: 'Note' });
    await text.waitFor();
    const save = dialog.getByRole('button', { name: /Save note/ });
    assert.equal(await save.isDisabled(), true);
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    assert.equal(await save.isDisabled(), true, 'only spaces and empty paragraphs cannot be saved');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');

    await dialog.getByRole('button', { name: 'Bold' }).click();
    await page.keyboard.type('Book');
    await dialog.getByRole('button', { name: 'Bold' }).click();
    await page.keyboard.type(' the flights');
    await page.keyboard.press('Enter');
    await dialog.getByRole('button', { name: 'Bullet list' }).click();
    assert.equal(await dialog.getByRole('button', { name: 'Bullet list' }).getAttribute('aria-pressed'), 'true');
    await page.keyboard.type('passports');
    await page.keyboard.press('Enter');
    await page.keyboard.type('tickets');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Guide: ');

    // An invalid address is refused in the field; Enter applies a good one without a new line.
    await dialog.getByRole('button', { name: 'Link', exact: true }).click();
    const address = dialog.getByLabel('Link address');
    await address.fill('ftp://example.com/guide');
    await address.press('Enter');
    await dialog.getByText('Enter a valid link.').waitFor();
    assert.equal(await address.getAttribute('aria-invalid'), 'true');
    // The field leaves the page with the focus in it: the text takes the focus back at once,
    // not on the next frame, which comes late on a busy machine (Ctrl+Enter then reached no
    // dialog). Frames are made late here, so a focus left to one is seen missing.
    await page.evaluate(() => {
      const frame = window.requestAnimationFrame.bind(window);
      window.onTimeFrame = frame;
      window.requestAnimationFrame = (callback) => setTimeout(() => frame(callback), 1000);
    });
    await address.fill('example.com/guide');
    await address.press('Enter');
    await address.waitFor({ state: 'detached' });
    assert.equal(
      await page.evaluate(() => Boolean(document.activeElement?.closest('.rich-text-input'))),
      true,
      'the text has the focus back',
    );
    await page.evaluate(() => {
      window.requestAnimationFrame = window.onTimeFrame;
    });
    await text.locator('a[href="https://example.com/guide"]').waitFor();

    await page.keyboard.press('Control+Enter');
    await toast(page, 'Note recorded.').waitFor();
    await dialog.waitFor({ state: 'detached' });

    const stored = await until(page, item.id, (current) => (current.notes ?? []).length === 1, 'one note');
    const markdown = stored.notes[0].content;
    assert.match(markdown, /\*\*Book\*\* the flights/);
    assert.match(markdown, /^[-*+] passports$/m);
    assert.match(markdown, /^[-*+] tickets$/m);
    assert.match(markdown, /\[example\.com\/guide\]\(https:\/\/example\.com\/guide\)/);

    const shown = notes.locator('.rich-text-read');
    await shown.locator('strong', { hasText: 'Book' }).waitFor();
    assert.equal(await shown.locator('li').count(), 2);
    const link = shown.locator('a[href="https://example.com/guide"]');
    assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
    assert.equal(await link.getAttribute('target'), '_blank');

    await notes.getByRole('button', { name: 'Edit note' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit note' });
    const saveEdit = edit.getByRole('button', { name: /Save note/ });
    // An existing note can be saved at once.
    assert.equal(await saveEdit.isDisabled(), false);
    await edit.getByRole('textbox', { name: 'Note' }).press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Confirmed with the agency.');
    await saveEdit.click();
    await toast(page, 'Note updated.').waitFor();
    await notes.getByText('edited').waitFor();
    const edited = (await read(page, item.id)).notes[0];
    assert.equal(edited.revision, 2);
    assert.match(edited.content, /Confirmed with the agency\./);
    assert.match(edited.content, /\*\*Book\*\*/);
  });

  test('a person and a record are linked; an item cannot link to itself; completion', async () => {
    const person = await create(page, { type: 'person', title: 'Ana Souza' });
    const other = await create(page, {
      type: 'project',
      title: 'Kitchen renovation',
    });
    const item = await create(page, {
      type: 'action',
      title: 'Choose the tiles',
    });
    await open(page, stack.origin, item);

    const people = section(page, 'People');
    await people.getByRole('button', { name: 'link', exact: true }).click();
    const personDialog = page.getByRole('dialog', { name: 'Link person' });
    await personDialog.getByLabel('Person').selectOption({ label: 'Ana Souza' });
    await personDialog.getByLabel('Role').selectOption('responsible');
    await personDialog.getByRole('button', { name: /^Link/ }).click();
    await toast(page, 'Person linked.').waitFor();
    // The dialog stays for another link, with the person choice cleared.
    assert.equal(await personDialog.getByLabel('Person').inputValue(), '');
    await page.keyboard.press('Escape');
    await personDialog.waitFor({ state: 'detached' });
    const linkedPerson = people.locator('li', { hasText: 'Ana Souza' });
    await linkedPerson.getByText('owner').waitFor();
    assert.equal(await linkedPerson.getByRole('link').getAttribute('href'), `/people/${person.id}`);

    const links = section(page, 'Links');
    await links.getByRole('button', { name: 'link', exact: true }).click();
    const recordDialog = page.getByRole('dialog', {
      name: 'Link',
      exact: true,
    });
    const search = recordDialog.getByRole('textbox');
    await search.fill('Choose the');
    await recordDialog.getByRole('option', { name: /Choose the tiles/ }).click();
    await toast(page, 'An item cannot link to itself.').waitFor();
    await search.fill('Kitchen');
    await recordDialog.getByRole('option', { name: /Kitchen renovation/ }).click();
    await toast(page, 'Link created with Kitchen renovation.').waitFor();
    await page.keyboard.press('Escape');
    const relation = links.locator('li', { hasText: 'Kitchen renovation' });
    await relation.getByText('related to').waitFor();
    assert.equal(await relation.locator('.relation-arrow').innerText(), '→');

    const stored = await read(page, item.id);
    assert.deepEqual(
      stored.people.map((entry) => [entry.person_id, entry.role]),
      [[person.id, 'responsible']],
    );
    assert.deepEqual(
      stored.relations.map((entry) => [entry.from_id, entry.to_id, entry.kind]),
      [[item.id, other.id, 'related_to']],
    );

    await page.getByRole('button', { name: 'Complete', exact: true }).click();
    await toast(page, 'Completed.').waitFor();
    await page.getByRole('button', { name: 'Reopen' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Complete', exact: true }).count(), 0);
    assert.equal((await read(page, item.id)).status, 'done');
    await section(page, 'History').locator('li', { hasText: 'Status: open → completed' }).waitFor();
  });

  test('progress is recorded as a note through the editor dialog', async () => {
    const item = await create(page, {
      type: 'action',
      title: 'Write the report',
    });
    await open(page, stack.origin, item);
    await page.locator('.toolbar').getByRole('button', { name: 'progress' }).click();
    const dialog = page.getByRole('dialog', { name: 'Record progress' });
    const box = dialog.getByRole('textbox', { name: 'What moved forward' });
    await box.waitFor();
    // The editor takes the focus once it has loaded; keys typed before that go nowhere.
    await page.waitForFunction((el) => el.contains(document.activeElement), await box.elementHandle());
    await page.keyboard.type('Outline');
    await dialog.getByRole('button', { name: /^Record/ }).click();
    await toast(page, 'Progress recorded.').waitFor();
    const stored = await until(page, item.id, (current) => (current.notes ?? []).length === 1, 'progress note');
    assert.equal(stored.notes[0].content, 'Progress: \n\nOutline');
  });

  test('a meeting records its outcomes; an action moves to Waiting; links are removed', async () => {
    const owner = await create(page, { type: 'person', title: 'Bruno Lima' });
    const meeting = await create(page, { type: 'meeting', title: 'Budget meeting' });
    await open(page, stack.origin, meeting);
    await page.locator('.toolbar').getByRole('button', { name: 'add outcome' }).click();
    const outcomes = page.getByRole('dialog', { name: 'Outcomes' });
    await outcomes.getByRole('button', { name: /^Record/ }).click();
    await outcomes.getByText('Describe the outcome.').waitFor();
    await outcomes.getByLabel('Type').selectOption('waiting');
    assert.equal(await outcomes.getByText('Describe the outcome.').count(), 0, 'changing the type clears the error');
    await outcomes.getByLabel('Outcome', { exact: true }).fill('Revised numbers from finance');
    await outcomes.getByRole('button', { name: /^Record/ }).click();
    await outcomes.getByText('Waiting requires an owner and a follow-up date.').waitFor();
    await outcomes.getByLabel('Owner').selectOption({ label: 'Bruno Lima' });
    await outcomes.getByLabel('Follow-up').fill('2030-01-15');
    await outcomes.getByRole('button', { name: /^Record/ }).click();
    await toast(page, 'Outcome recorded.').waitFor();
    assert.equal(await outcomes.getByLabel('Outcome', { exact: true }).inputValue(), '');
    await outcomes.getByLabel('Type').selectOption('action');
    await outcomes.getByLabel('Outcome', { exact: true }).fill('Send the summary');
    await outcomes.getByLabel('Outcome', { exact: true }).press('Enter');
    await toast(page, 'Outcome recorded.').nth(1).waitFor();
    await page.keyboard.press('Escape');
    const created = section(page, 'Created');
    await created.getByRole('link', { name: 'Revised numbers from finance' }).waitFor();
    await created.getByRole('link', { name: 'Send the summary' }).waitFor();

    await created.getByRole('link', { name: 'Send the summary' }).click();
    await page.locator('.page-bar-title', { hasText: 'Send the summary' }).waitFor();
    const action = (await read(page, meeting.id)).relations.find((entry) => entry.from_title === 'Send the summary');
    assert.equal(action.kind, 'originated_from');
    await page.locator('.toolbar').getByRole('button', { name: 'move' }).click();
    const move = page.getByRole('dialog', { name: 'Move record' });
    const options = await move.getByLabel('Destination').locator('option').allInnerTexts();
    assert.deepEqual(options, ['—', 'Waiting (third-party delivery)', 'Someday']);
    assert.equal(await move.getByRole('button', { name: /^Move/ }).isDisabled(), true);
    await move.getByLabel('Destination').selectOption('waiting');
    await move.getByLabel('Owner').selectOption({ label: 'Bruno Lima' });
    await move.getByLabel('Follow-up').fill('2030-02-01');
    await move.getByRole('button', { name: /^Move/ }).click();
    await toast(page, 'Record moved.').waitFor();
    await move.waitFor({ state: 'detached' });
    const moved = await until(page, action.from_id, (current) => current.type === 'waiting', 'moved to waiting');
    assert.equal(moved.follow_up_date, '2030-02-01');
    assert.ok(moved.people.some((entry) => entry.person_id === owner.id && entry.role === 'responsible'));
    await page.locator('.page-bar-name', { hasText: 'waiting' }).waitFor();
    await section(page, 'Follow-up').getByText('Recording a follow-up does not mean a message was sent.').waitFor();

    // Removing the origin link and the owner.
    const links = section(page, 'Links');
    await links.getByRole('button', { name: 'remove: Budget meeting' }).click();
    await toast(page, 'Link removed.').waitFor();
    await section(page, 'People').getByRole('button', { name: 'remove: Bruno Lima' }).click();
    await toast(page, 'Person unlinked.').waitFor();
    const after = await until(
      page,
      action.from_id,
      (current) => (current.relations ?? []).length === 0 && (current.people ?? []).length === 0,
      'links removed',
    );
    assert.equal(after.type, 'waiting');
  });

  test('a stale edit from a second tab is refused and the page reads the item again', async () => {
    const item = await create(page, {
      type: 'action',
      title: 'Renew the insurance',
    });
    const noted = await apiFromPage(page, `/api/items/${item.id}/notes`, {
      method: 'POST',
      body: { content: 'Compare **three** quotes' },
    });
    assert.ok(noted.status < 300, noted.body);
    await open(page, stack.origin, item);
    const second = await context.newPage();
    await open(second, stack.origin, item);

    // First tab changes the title; the second still shows the old copy.
    await page.locator('.page-bar-title').click();
    await page.getByLabel('Title', { exact: true }).fill('Renew the car insurance');
    await page.keyboard.press('Enter');
    await toast(page, 'Title updated.').waitFor();

    await second.locator('.page-bar-title', { hasText: /^Renew the insurance$/ }).click();
    await second.getByLabel('Title', { exact: true }).fill('Renew the home insurance');
    await second.keyboard.press('Enter');
    await second.locator('.toast.toast-error').waitFor();
    // The refused edit is followed by a fresh read: the other tab's title shows.
    await second.locator('.page-bar-title', { hasText: 'Renew the car insurance' }).waitFor();
    assert.equal((await read(page, item.id)).title, 'Renew the car insurance');

    // The same for a note: edited in the first tab, then saved from the stale second tab.
    const firstNotes = section(page, 'Notes');
    await firstNotes.getByRole('button', { name: 'Edit note' }).click();
    const firstDialog = page.getByRole('dialog', { name: 'Edit note' });
    await firstDialog.getByRole('textbox', { name: 'Note' }).press('Control+End');
    await page.keyboard.type(' today');
    await page.keyboard.press('Control+Enter');
    await toast(page, 'Note updated.').waitFor();

    const secondNotes = section(second, 'Notes');
    await secondNotes.getByRole('button', { name: 'Edit note' }).click();
    const secondDialog = second.getByRole('dialog', { name: 'Edit note' });
    await secondDialog.getByRole('textbox', { name: 'Note' }).press('Control+End');
    await second.keyboard.type(' tomorrow');
    await second.keyboard.press('Control+Enter');
    await secondDialog.getByRole('alert').waitFor();
    // The dialog keeps the draft while the list behind shows the newer note.
    assert.match(await secondDialog.getByRole('textbox', { name: 'Note' }).innerText(), /tomorrow/);
    await secondNotes.locator('.rich-text-read', { hasText: 'today' }).waitFor();
    const stored = (await read(page, item.id)).notes[0];
    assert.match(stored.content, /today/);
    assert.doesNotMatch(stored.content, /tomorrow/);
    await second.close();
  });
});
