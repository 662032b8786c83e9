// The list pages against the real service: create dialogs, row commands, filters in the
// address, the search palette and the keyboard walk of rows, in English and Portuguese.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

async function create(page, body) {
  const answer = await apiFromPage(page, '/api/items', { method: 'POST', body });
  assert.ok(answer.status < 300, `create ${body.type}: ${answer.status} ${answer.body}`);
  return JSON.parse(answer.body).item;
}

async function read(page, id) {
  const answer = await apiFromPage(page, `/api/items/${id}`);
  assert.equal(answer.status, 200, answer.body);
  return JSON.parse(answer.body).item;
}

const row = (page, title) => page.locator('#main article.item-row', { hasText: title });
const toast = (page, text) => page.locator('.toast', { hasText: text });

describe('list pages', () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => stack?.close());

  test('the Next list lives at /next; "/" is the day page', async () => {
    await page.goto(`${stack.origin}/next`);
    await page.locator('.page-bar-name', { hasText: 'next' }).waitFor();
    await page.goto(`${stack.origin}/`);
    await page.locator('.page-bar-name', { hasText: 'today' }).waitFor();
  });

  test('each page creates through its dialog', async () => {
    const cases = [
      ['/next', 'New next action', 'Next', 'Buy stamps', 'Create action', 'Action created. Describe something actionable.'],
      ['/projects', 'New project', 'Project', 'Move house', 'Create project', 'Project created. Set the next action.'],
      ['/goals', 'New goal', 'Goal', 'Run 10 km', 'Create goal', 'Goal created.'],
      ['/references', 'New note', 'Title', 'Router manual', 'Create note', 'Note created.'],
    ];
    for (const [path, button, label, title, submit, done] of cases) {
      await page.goto(`${stack.origin}${path}`);
      await page.getByRole('button', { name: button }).click();
      const dialog = page.getByRole('dialog', { name: button });
      await dialog.getByLabel(label, { exact: true }).fill(title);
      await dialog.getByRole('button', { name: submit }).click();
      await toast(page, done).waitFor();
      await dialog.waitFor({ state: 'detached' });
      if (path === '/projects' || path === '/goals') {
        // The new outcome's page opens (the item page comes later; the address is what counts).
        await page.waitForURL(/\/i\/[^/]+$/);
      } else {
        await row(page, title).waitFor();
      }
    }
    // Waiting and Someday offer no create button.
    for (const path of ['/waiting', '/someday']) {
      await page.goto(`${stack.origin}${path}`);
      await page.locator('.page-bar').waitFor();
      assert.equal(await page.locator('.page-bar-actions > button:not(.filter-trigger)').count(), 0, path);
    }
  });

  test('a note with only content takes the first 80 characters as its title; Ctrl+Enter creates', async () => {
    const content = 'x'.repeat(60) + ' ' + 'y'.repeat(39);
    await page.goto(`${stack.origin}/references`);
    await page.getByRole('button', { name: 'New note' }).click();
    const dialog = page.getByRole('dialog', { name: 'New note' });
    await dialog.getByLabel('Content (Markdown)').fill(content);
    await page.keyboard.press('Control+Enter');
    await toast(page, 'Note created.').waitFor();
    await row(page, content.slice(0, 80)).waitFor();
  });

  test('completing from /next names what it unblocked', async () => {
    const first = await create(page, { type: 'action', title: 'Pick up the keys' });
    const second = await create(page, { type: 'action', title: 'Open the flat' });
    const link = await apiFromPage(page, `/api/items/${second.id}/relations`, {
      method: 'POST',
      body: { to_id: first.id, kind: 'depends_on' },
    });
    assert.ok(link.status < 300, link.body);
    await page.goto(`${stack.origin}/next`);
    const blocked = page.locator('section', { hasText: 'Blocked' });
    await blocked.locator('.item-row', { hasText: 'Open the flat' }).waitFor();
    await row(page, 'Pick up the keys').first().getByRole('button', { name: 'complete: Pick up the keys' }).click();
    await toast(page, 'Completed. Unblocked Open the flat.').waitFor();
    assert.equal((await read(page, first.id)).status, 'done');
    await page.locator('section', { hasText: 'Available' }).locator('.item-row', { hasText: 'Open the flat' }).waitFor();
  });

  test('arrow keys walk the rows and "x" completes the selected one', async () => {
    await create(page, { type: 'action', title: 'Walk A', due_date: '2000-01-01' });
    const target = await create(page, { type: 'action', title: 'Walk B', due_date: '2000-01-02' });
    await page.goto(`${stack.origin}/next`);
    await row(page, 'Walk B').waitFor();
    const bar = page.locator('.list-command-bar');
    await bar.waitFor();
    // Ordered by due date: the overdue "Walk A" is the first row and starts selected.
    await page.locator('#main').click({ position: { x: 2, y: 2 } });
    assert.equal(await bar.locator('.list-command-selection').innerText(), 'Walk A');
    await page.keyboard.press('ArrowDown');
    assert.equal(await bar.locator('.list-command-selection').innerText(), 'Walk B');
    assert.equal(await row(page, 'Walk B').getAttribute('aria-current'), 'true');
    assert.match(await bar.innerText(), /x\s*complete/);
    await page.keyboard.press('x');
    await toast(page, 'Completed.').first().waitFor();
    await page.waitForFunction(
      async (id) => {
        const me = await (await fetch('/api/me')).json();
        const answer = await fetch(`/api/items/${id}`, { headers: { 'X-Orvane-Account': me.account.id } });
        return (await answer.json()).item.status === 'done';
      },
      target.id,
    );
    // Up from the first row wraps to the last.
    await page.locator('#main').click({ position: { x: 2, y: 2 } });
    const titles = await page.locator('#main [data-command-row]').evaluateAll((rows) =>
      rows.map((element) => element.getAttribute('data-item-title')),
    );
    await page.keyboard.press('ArrowUp');
    assert.equal(await bar.locator('.list-command-selection').innerText(), titles.at(-1));
  });

  test('follow-up keeps waiting with a new date, or closes the waiting item', async () => {
    const item = await create(page, { type: 'waiting', title: 'Quote from the plumber' });
    await page.goto(`${stack.origin}/waiting`);
    await row(page, 'Quote from the plumber').getByRole('button', { name: 'follow up: Quote from the plumber' }).click();
    const dialog = page.getByRole('dialog', { name: 'Follow up' });
    await dialog.getByRole('button', { name: /Record/ }).click();
    await dialog.getByText('Record the outcome of the follow-up.').waitFor();
    await dialog.getByLabel('Follow-up outcome').fill('Called, quote next week');
    await dialog.getByLabel('Next follow-up').fill('2030-05-06');
    await dialog.getByRole('button', { name: /Record/ }).click();
    await toast(page, 'Follow-up recorded.').waitFor();
    assert.equal((await read(page, item.id)).follow_up_date, '2030-05-06');

    await row(page, 'Quote from the plumber').getByRole('button', { name: /^follow up/ }).click();
    await dialog.getByLabel('Follow-up outcome').fill('Received');
    await dialog.getByLabel('Status').selectOption('resolved');
    await dialog.getByRole('button', { name: /Record/ }).click();
    await toast(page, 'Waiting item closed.').waitFor();
    assert.equal((await read(page, item.id)).status, 'resolved');
    await page.locator('section', { hasText: 'Resolved and closed' }).getByText('Quote from the plumber').waitFor();
  });

  test('someday: promote to a next action, and discard', async () => {
    const idea = await create(page, { type: 'someday', title: 'Learn to sail', tags: ['sea'] });
    const other = await create(page, { type: 'someday', title: 'Visit Lisbon' });
    await page.goto(`${stack.origin}/someday`);
    await row(page, 'Learn to sail').getByRole('button', { name: 'promote: Learn to sail' }).click();
    const dialog = page.getByRole('dialog', { name: 'Promote' });
    await dialog.getByLabel('Title').fill('Book a sailing lesson');
    await dialog.getByRole('button', { name: /Promote/ }).click();
    await toast(page, 'Promoted to Book a sailing lesson.').waitFor();
    assert.equal((await read(page, idea.id)).status, 'promoted');

    await row(page, 'Visit Lisbon').getByRole('button', { name: 'discard' }).click();
    await toast(page, 'Discarded.').waitFor();
    const discarded = await read(page, other.id);
    assert.equal(discarded.status, 'cancelled');
  });

  test('filters live in the address, replace the history entry and survive a reload', async () => {
    await create(page, { type: 'action', title: 'Tagged errand', tags: ['errand'] });
    await page.goto(`${stack.origin}/projects`);
    await page.goto(`${stack.origin}/next`);
    await page.getByRole('button', { name: 'Filters' }).click();
    const panel = page.getByRole('dialog', { name: 'Filter items' });
    await panel.getByRole('button', { name: 'Closed' }).click();
    await page.waitForURL(/situation=closed/);
    await panel.getByRole('option', { name: /#errand/ }).click();
    await page.waitForURL(/tag=errand/);
    await page.reload();
    const trigger = page.getByRole('button', { name: 'Filters, 2 active' });
    await trigger.waitFor();
    assert.equal(await trigger.locator('.filter-count').innerText(), '2');
    // Closed and tagged "errand": nothing matches, and the page says so.
    await page.getByText('No items match these filters. Adjust or clear the filters.').waitFor();
    // The filters replaced the entry: Back leaves /next for the page before it.
    await page.goBack();
    await page.waitForURL(`${stack.origin}/projects`);
  });

  test('the search palette finds an item by a word of its content and opens it', async () => {
    const item = await create(page, {
      type: 'note',
      title: 'Boiler service',
      content: 'Ask about the thermostat calibration',
    });
    await page.goto(`${stack.origin}/next`);
    await page.locator('.page-bar').waitFor();
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: 'Search records' });
    await palette.waitFor();
    await page.keyboard.type('t');
    await palette.getByText('Type at least two characters.').waitFor();
    await page.keyboard.type('hermostat');
    await palette.locator('.palette-result', { hasText: 'Boiler service' }).waitFor();
    assert.equal(await palette.locator('.palette-result.active .palette-type').innerText(), 'Note');
    await page.keyboard.press('Enter');
    await page.waitForURL(`${stack.origin}/i/${item.id}`);
    assert.equal(await palette.count(), 0);

    // "/" opens it too, and Escape closes it.
    await page.goto(`${stack.origin}/next`);
    await page.locator('.page-bar').waitFor();
    await page.keyboard.press('/');
    await palette.waitFor();
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
  });

  test('the tag editor saves quick successive changes in order', async () => {
    const item = await create(page, { type: 'action', title: 'Tag me quickly' });
    await page.goto(`${stack.origin}/next`);
    await row(page, 'Tag me quickly').getByRole('button', { name: 'Edit tags for Tag me quickly' }).click();
    const editor = page.getByRole('dialog', { name: 'Tags for Tag me quickly' });
    const box = editor.getByRole('combobox');
    for (const tag of ['alpha', 'beta', 'gamma']) {
      await box.fill(tag);
      await box.press('Enter');
    }
    await editor.locator('.context-meta', { hasText: '3 tags' }).waitFor();
    await page.waitForFunction(
      async (id) => {
        const me = await (await fetch('/api/me')).json();
        const answer = await fetch(`/api/items/${id}`, { headers: { 'X-Orvane-Account': me.account.id } });
        return (await answer.json()).item.tags?.join(',') === 'alpha,beta,gamma';
      },
      item.id,
    );
    await editor.getByRole('button', { name: 'done' }).click();
    await row(page, 'Tag me quickly').getByText('#alpha · #beta · #gamma').waitFor();
  });

  test('in Portuguese the pages, commands and toasts speak Portuguese', async () => {
    const answer = await apiFromPage(page, '/api/me', { method: 'PATCH', body: { locale: 'pt-BR' } });
    assert.ok(answer.status < 300, answer.body);
    try {
      await create(page, { type: 'waiting', title: 'Resposta do contador', follow_up_date: '2000-01-01' });
      await page.goto(`${stack.origin}/waiting`);
      const waiting = row(page, 'Resposta do contador');
      await waiting.waitFor();
      assert.match(await waiting.locator('.item-meta').innerText(), /follow-up atrasado \d+d/);
      assert.equal(await waiting.locator('.item-command').innerText(), 'acompanhar');
      await page.goto(`${stack.origin}/next`);
      await page.getByRole('button', { name: 'Novo Next' }).click();
      const dialog = page.getByRole('dialog', { name: 'Novo Next' });
      await dialog.getByLabel('Next', { exact: true }).fill('Ligar para o banco');
      await dialog.getByLabel('Prazo real (se houver)').fill('amanhã');
      await dialog.getByLabel('Next', { exact: true }).press('Enter');
      await toast(page, 'Ação criada. Descreva algo executável.').waitFor();
      const created = row(page, 'Ligar para o banco');
      assert.match(await created.locator('.item-meta').innerText(), /prazo amanhã/);
      await created.getByRole('button', { name: 'concluir: Ligar para o banco' }).click();
      await toast(page, 'Concluída.').first().waitFor();
    } finally {
      await apiFromPage(page, '/api/me', { method: 'PATCH', body: { locale: 'en' } });
    }
  });
});
