// Reviews against the real service: the list page starts each kind, and a weekly review runs
// from draft to completed and back to correction, with its sections, record and links.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

async function api(page, path, options) {
  const answer = await apiFromPage(page, path, options);
  assert.ok(answer.status < 300, `${options?.method ?? 'GET'} ${path}: ${answer.status} ${answer.body}`);
  return answer.body ? JSON.parse(answer.body) : null;
}

const toast = (page, text) => page.locator('.toast', { hasText: text }).first();
const section = (page, title) =>
  page.locator('#main section.section', { has: page.locator('.section-title', { hasText: title }) });

describe('reviews', () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
    await api(page, '/api/items', { method: 'POST', body: { type: 'project', title: 'Move house' } });
    await api(page, '/api/items', { method: 'POST', body: { type: 'goal', title: 'Run 10 km' } });
    // The capture bar comes with the Inbox; a capture item stands in for one here.
    await api(page, '/api/items', { method: 'POST', body: { type: 'capture', title: 'Ask about the lease' } });
  });
  after(async () => stack?.close());

  test('the list page has no records yet and offers the four kinds', async () => {
    await page.goto(`${stack.origin}/reviews`);
    await page.locator('.page-bar-name', { hasText: 'reviews' }).waitFor();
    await page.getByText('No reviews recorded yet.').waitFor();
    const starts = page.locator('.review-starts button');
    assert.deepEqual(await starts.allInnerTexts(), ['Open the day', 'Close the day', 'Weekly', 'Monthly']);
    assert.match(await starts.nth(1).getAttribute('class'), /btn-primary/);
  });

  let reviewPath;
  test('a weekly review runs from draft to completed', async () => {
    await page.getByRole('button', { name: 'Weekly', exact: true }).click();
    await page.waitForURL(/\/reviews\/[^/]+$/);
    reviewPath = new URL(page.url()).pathname;
    const id = decodeURIComponent(reviewPath.split('/').pop());

    // Preparation: one section per step, in order, with the facts of the week.
    await page.getByRole('heading', { name: 'Preparation' }).waitFor();
    await section(page, 'Projects without a next action').getByText('Move house').waitFor();
    await section(page, 'Inbox and captures').getByText('Ask about the lease').waitFor();
    const steps = await page.locator('.review-steps li').allInnerTexts();
    assert.equal(steps.length, 8);
    assert.equal(steps[0], 'Inbox and captures');
    assert.equal(steps[7], "Next week's priorities");

    // A draft offers Start, Save and Complete together.
    const bar = page.locator('.page-bar');
    for (const name of ['Start', 'Save', 'Complete']) await bar.getByRole('button', { name, exact: true }).waitFor();
    await bar.getByRole('button', { name: 'Start', exact: true }).click();
    await toast(page, 'Review in progress.').waitFor();
    await bar.getByText('active').waitFor();
    assert.equal(await bar.getByRole('button', { name: 'Start', exact: true }).count(), 0);

    await page.getByLabel('Review content').fill('## Priorities\n\n- Move house: book the van');
    await bar.getByRole('button', { name: 'Save', exact: true }).click();
    await toast(page, 'Draft saved.').waitFor();
    assert.equal((await api(page, `/api/reviews/${encodeURIComponent(id)}`)).review.content, '## Priorities\n\n- Move house: book the van');

    // Link two records through the picker, then remove one link.
    const linked = section(page, 'Linked records');
    for (const title of ['Move house', 'Run 10 km']) {
      await page.getByPlaceholder('Search by title or content…').fill(title.split(' ')[0]);
      await page.locator('.picker-results').getByRole('option', { name: new RegExp(title) }).click();
      await toast(page, `Linked to ${title}.`).waitFor();
      await linked.getByRole('link', { name: title }).waitFor();
    }
    assert.deepEqual(await linked.locator('.chip').allInnerTexts(), ['related to', 'related to']);
    await linked.locator('li', { hasText: 'Run 10 km' }).getByRole('button', { name: 'remove' }).click();
    await toast(page, 'Link removed.').waitFor();
    await linked.getByRole('link', { name: 'Run 10 km' }).waitFor({ state: 'detached' });
    // Re-reads after each change kept the text the user is writing.
    assert.equal(await page.getByLabel('Review content').inputValue(), '## Priorities\n\n- Move house: book the van');

    await page.getByLabel('Decisions adopted').fill('Pause the garden project');
    await bar.getByRole('button', { name: 'Complete', exact: true }).click();
    await toast(page, 'Review completed.').waitFor();
    await page
      .getByText('Period snapshot saved. Reopen the review to make corrections; the history preserves each change.')
      .waitFor();
    await page.getByText(/Period snapshot: \d+ characters of stored evidence\./).waitFor();
    await bar.getByText(/completed on \d\d\/\d\d/).waitFor();
    await page.locator('.review-column .markdown').getByRole('heading', { name: 'Priorities' }).waitFor();
    assert.equal(await page.getByLabel('Review content').count(), 0);

    const stored = (await api(page, `/api/reviews/${encodeURIComponent(id)}`)).review;
    assert.equal(stored.status, 'completed');
    assert.ok(stored.snapshot && stored.snapshot.length > 0);
    assert.match(stored.content, /Pause the garden project/);
  });

  test('a completed weekly review is reopened for correction', async () => {
    const bar = page.locator('.page-bar');
    await bar.getByRole('button', { name: 'Reopen for correction' }).click();
    await toast(page, 'Review reopened for correction.').waitFor();
    await bar.getByRole('button', { name: 'Complete', exact: true }).waitFor();
    assert.equal(await page.getByLabel('Review content').inputValue(), '## Priorities\n\n- Move house: book the van');
  });

  test('starting the same kind again in the period opens the same review; the list shows it', async () => {
    await page.goto(`${stack.origin}/reviews`);
    await page.getByRole('button', { name: 'Weekly', exact: true }).click();
    await page.waitForURL(`${stack.origin}${reviewPath}`);

    await page.goto(`${stack.origin}/reviews`);
    const records = section(page, 'Records');
    const item = records.locator('article.review-row').first();
    await item.waitFor();
    assert.match(await item.locator('.item-title').innerText(), /^Weekly — /);
    assert.deepEqual((await item.locator('.chip').allInnerTexts()).slice(0, 1), ['Weekly']);
    await item.click({ position: { x: 600, y: 8 } });
    await page.waitForURL(`${stack.origin}${reviewPath}`);
  });

  test('an unknown review id shows the service message in place of the page', async () => {
    await page.goto(`${stack.origin}/reviews/no-such-review`);
    await page.locator('#main .error-note').waitFor();
  });
});
