// People against the real service: create a person, put a topic and a note on their page,
// record a meeting with them from there, and delete them with a stale and a fresh revision.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

const toast = (page, text) => page.locator('.toast', { hasText: text });
const section = (page, title) =>
  page.locator('section.section', {
    has: page.locator('.section-title', { hasText: title }),
  });

async function readPerson(page, id) {
  const answer = await apiFromPage(page, `/api/people/${encodeURIComponent(id)}`);
  assert.equal(answer.status, 200, answer.body);
  return JSON.parse(answer.body);
}

describe('people pages', () => {
  let stack;
  let page;
  let personId;

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({
      viewport: { width: 1280, height: 850 },
    });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => stack?.close());

  test('an empty people list says so, and a new person opens on their page', async () => {
    await page.goto(`${stack.origin}/people`);
    await page.getByText('No people added.').waitFor();
    await page.getByRole('button', { name: 'New person' }).click();
    const dialog = page.getByRole('dialog', { name: 'New person' });
    await dialog.getByLabel('Name', { exact: true }).fill('  Marta Reis  ');
    await dialog.getByLabel('Name', { exact: true }).press('Enter');
    await toast(page, 'Person created.').waitFor();
    await page.waitForURL(/\/people\/[^/]+$/);
    personId = decodeURIComponent(new URL(page.url()).pathname.split('/').pop());
    await page.locator('.page-bar-label', { hasText: 'Marta Reis' }).waitFor();
    await section(page, 'Waiting on this person').getByText('Nothing waiting on this person.').waitFor();
  });

  test('a topic and a note land in their sections and in the person read', async () => {
    await section(page, 'Next conversation agenda').getByRole('button', { name: 'topic' }).click();
    const agenda = page.getByRole('dialog', { name: 'New agenda item' });
    await agenda.getByLabel('Topic').fill('Quarterly budget');
    await agenda.getByRole('button', { name: 'Add' }).click();
    await toast(page, 'Agenda item added.').waitFor();
    await section(page, 'Next conversation agenda')
      .locator('article.item-row', { hasText: 'Quarterly budget' })
      .waitFor();

    const longText = 'Prefers mornings for calls. '.repeat(6).trim();
    await section(page, 'Notes').getByRole('button', { name: 'note' }).click();
    const note = page.getByRole('dialog', { name: 'New note' });
    await note.getByLabel('Note (Markdown)').fill(longText);
    await note.getByRole('button', { name: 'Record' }).click();
    await toast(page, 'Note recorded.').waitFor();
    const title = longText.slice(0, 80);
    await section(page, 'Notes').locator('article.item-row', { hasText: title.trim() }).waitFor();

    const read = await readPerson(page, personId);
    assert.deepEqual(
      read.agendas.map((item) => item.title),
      ['Quarterly budget'],
    );
    assert.equal(read.notes.length, 1);
    assert.equal(read.notes[0].title, title);

    // The list card counts the topic.
    await page.goto(`${stack.origin}/people`);
    const card = page.locator('.person-card', { hasText: 'Marta Reis' });
    await card.locator('.person-meta', { hasText: '1 agenda item' }).waitFor();
    // A click on the card outside its links and buttons opens the person.
    await card.click({ position: { x: 4, y: 4 } });
    await page.waitForURL(/\/people\/[^/]+$/);
  });

  test('a meeting recorded from the person page has them as participant', async () => {
    await section(page, 'Meetings').getByRole('button', { name: 'record' }).click();
    const dialog = page.getByRole('dialog', { name: 'Record meeting' });
    // Nothing is sent without a title.
    await dialog.getByRole('button', { name: 'Record meeting' }).click();
    await dialog.getByText('Enter a title and date to record the meeting.').waitFor();
    await dialog.getByLabel('Meeting', { exact: true }).fill('Budget review with Marta');
    await assert.doesNotReject(
      dialog.getByText('Enter a title and date to record the meeting.').waitFor({ state: 'detached' }),
    );
    const participant = dialog.getByRole('checkbox', { name: 'Marta Reis' });
    assert.equal(await participant.isChecked(), true);
    await dialog.getByLabel('Time (optional)').fill('00:01');
    await dialog.getByLabel('Notes and decisions (Markdown)').fill('- approve the plan');
    await dialog.getByRole('button', { name: 'Record meeting' }).click();
    await toast(page, 'Meeting recorded.').waitFor();
    await page.waitForURL(/\/i\/[^/]+$/);
    const meetingId = decodeURIComponent(new URL(page.url()).pathname.split('/').pop());

    const answer = await apiFromPage(page, `/api/items/${encodeURIComponent(meetingId)}`);
    const meeting = JSON.parse(answer.body).item;
    assert.equal(meeting.type, 'meeting');
    assert.equal(meeting.status, 'done');
    assert.equal(meeting.completed_at, meeting.happens_at);
    assert.deepEqual(
      meeting.people.map((entry) => [entry.person_id, entry.role]),
      [[personId, 'involved']],
    );
    const read = await readPerson(page, personId);
    assert.deepEqual(
      read.meetings.map((item) => item.id),
      [meetingId],
    );
    // Once the day is open, the day page shows it among today's meetings.
    await apiFromPage(page, '/api/reviews', { method: 'POST', body: { kind: 'daily_open' } });
    await page.goto(`${stack.origin}/`);
    await section(page, "Today's meetings").getByText('Budget review with Marta').waitFor();
  });

  test('deleting with a stale revision keeps the dialog open; a fresh read deletes', async () => {
    await page.goto(`${stack.origin}/people/${encodeURIComponent(personId)}`);
    await page.locator('.page-bar-label', { hasText: 'Marta Reis' }).waitFor();
    // Someone else changes the person after the page read it.
    const { person } = await readPerson(page, personId);
    const change = await apiFromPage(page, `/api/items/${encodeURIComponent(personId)}`, {
      method: 'PATCH',
      body: { revision: person.revision, tags: ['family'] },
    });
    assert.ok(change.status < 300, change.body);

    await page.getByRole('button', { name: 'delete' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete person' });
    await dialog.getByRole('button', { name: 'Delete person' }).click();
    await dialog.getByRole('alert').waitFor();
    assert.match(page.url(), /\/people\/[^/]+$/);
    await dialog.getByRole('button', { name: 'cancel' }).click();

    await page.reload();
    await page.locator('.page-bar-label', { hasText: 'Marta Reis' }).waitFor();
    await page.getByRole('button', { name: 'delete' }).click();
    await page.getByRole('dialog', { name: 'Delete person' }).getByRole('button', { name: 'Delete person' }).click();
    await toast(page, 'Person deleted.').waitFor();
    await page.waitForURL(/\/people$/);
    const gone = await apiFromPage(page, `/api/people/${encodeURIComponent(personId)}`);
    assert.equal(gone.status, 404);
  });
});
