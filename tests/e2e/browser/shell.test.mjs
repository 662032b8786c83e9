import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

describe('app shell', () => {
  let stack;
  let context;
  let page;

  before(async () => {
    stack = await startStack();
    context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => stack?.close());

  // The pointer entering the launcher opens the tree (a click would toggle it shut again).
  const openTree = async () => {
    await page.getByRole('button', { name: 'Navigation' }).hover();
    const tree = page.getByRole('navigation', { name: 'Areas' });
    await tree.waitFor();
    return tree;
  };

  test('navigation tree shows the areas and the counts of next, waiting and someday', async () => {
    for (const [type, title] of [
      ['action', 'Call the bank'],
      ['action', 'Draft the plan'],
      ['waiting', 'Quote from Ana'],
    ]) {
      const answer = await apiFromPage(page, '/api/items', { method: 'POST', body: { type, title } });
      assert.ok(answer.status < 300, `create ${type}: ${answer.status} ${answer.body}`);
    }
    await page.goto(`${stack.origin}/next`);
    const tree = await openTree();
    const labels = await tree.locator('.nav-link').allInnerTexts();
    assert.deepEqual(labels.slice(0, 12).map((text) => text.split('\n')[0]), [
      'today', 'inbox', 'schedule', 'next', 'waiting', 'someday', 'projects', 'goals', 'people', 'reviews',
      'references', 'user',
    ]);
    const count = (label) => tree.getByRole('link', { name: new RegExp(`^${label}`) }).locator('.nav-count');
    await page.waitForFunction(() => document.querySelectorAll('.nav-count').length === 3);
    assert.equal(await count('next').innerText(), '2');
    assert.equal(await count('waiting').innerText(), '1');
    assert.equal(await count('someday').innerText(), '0');
    assert.equal(await tree.getByRole('link', { name: /^next/ }).getAttribute('aria-current'), 'page');
    assert.equal(await tree.locator('.nav-branch').first().getAttribute('aria-hidden'), 'true');
    assert.match(await tree.locator('.nav-hint').innerText(), /c capture · Ctrl \+ K search/);
    const json = tree.getByRole('link', { name: 'json' });
    assert.equal(await json.getAttribute('href'), '/api/export?format=json');
    assert.equal(await json.getAttribute('target'), '_blank');

    // A data-changed announcement reads the counts again.
    await apiFromPage(page, '/api/items', { method: 'POST', body: { type: 'someday', title: 'Learn Greek' } });
    await page.evaluate(() => window.dispatchEvent(new Event('orvane:data-changed')));
    await page.waitForFunction(() => document.querySelectorAll('.nav-count')[2]?.textContent === '1');
  });

  test('the launcher opens on hover and closes after the pointer leaves', async () => {
    await page.goto(`${stack.origin}/inbox`);
    await page.mouse.move(600, 500);
    await page.getByRole('button', { name: 'Navigation' }).hover();
    await page.getByRole('navigation', { name: 'Areas' }).waitFor();
    await page.mouse.move(900, 600);
    await page.getByRole('navigation', { name: 'Areas' }).waitFor({ state: 'detached' });
  });

  const nextFrame = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));

  test('a click right after the hover opened the tree keeps it open; Escape closes it and focuses the launcher', async () => {
    await page.goto(`${stack.origin}/inbox`);
    await page.mouse.move(600, 500);
    const launcher = page.getByRole('button', { name: 'Navigation' });
    const tree = page.getByRole('navigation', { name: 'Areas' });

    // The pointer arrives (the hover opens the tree), then the button is clicked.
    await launcher.click();
    await nextFrame();
    assert.equal(await tree.count(), 1);
    assert.equal(await launcher.getAttribute('aria-expanded'), 'true');

    // A click inside the tree keeps it open too.
    await tree.locator('.nav-heading').first().click();
    await nextFrame();
    assert.equal(await tree.count(), 1);

    await page.keyboard.press('Escape');
    await tree.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Navigation');

    // Once kept open by a click, the next click closes it.
    await launcher.click();
    await tree.waitFor();
    await launcher.click();
    await tree.waitFor({ state: 'detached' });
    assert.equal(await launcher.getAttribute('aria-expanded'), 'false');
  });

  test('an export the service cannot give shows an error toast, not the raw answer in a new tab', async () => {
    await page.goto(`${stack.origin}/inbox`);
    const tree = await openTree();
    let opened = 0;
    const onPage = () => (opened += 1);
    context.on('page', onPage);
    // The service does export; a failing answer stands in for one it cannot give.
    const failing = (route) =>
      route.fulfill({
        status: 404,
        contentType: 'application/json',
        body: JSON.stringify({ error: 'Rota não encontrada.' }),
      });
    await page.route('**/api/export?**', failing);
    try {
      await tree.getByRole('link', { name: 'json' }).click();
      const toast = page.locator('.toast-error');
      await toast.waitFor();
      assert.equal(await toast.innerText(), 'Route not found.');
      assert.equal(opened, 0);
      assert.equal(new URL(page.url()).pathname, '/inbox');
    } finally {
      context.off('page', onPage);
      await page.unroute('**/api/export?**', failing);
    }
  });

  test('"c" and "/" fire their events, but not inside text fields, with modifiers or with a dialog open', async () => {
    await page.goto(`${stack.origin}/inbox`);
    await page.locator('#main').waitFor();
    await page.evaluate(() => {
      window.__fired = [];
      for (const name of ['orvane:capture', 'orvane:search']) {
        window.addEventListener(name, () => window.__fired.push(name));
      }
      const input = document.createElement('input');
      input.id = 'probe';
      document.querySelector('#main').append(input);
    });
    const fired = () => page.evaluate(() => window.__fired.splice(0));

    await page.mouse.click(600, 400);
    await page.keyboard.press('c');
    // "c" puts the focus in the capture bar, where "/" is typed text: leave the box first.
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'capture-input');
    assert.equal(await page.getByRole('textbox', { name: 'Quick capture' }).inputValue(), '');
    await page.mouse.click(600, 400);
    await page.keyboard.press('/');
    assert.deepEqual(await fired(), ['orvane:capture', 'orvane:search']);
    // "/" opened the search palette; Escape closes it before the next checks.
    const palette = page.getByRole('dialog', { name: 'Search records' });
    await palette.waitFor();
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });

    await page.keyboard.press('Shift+C');
    await page.keyboard.press('Control+c');
    assert.deepEqual(await fired(), []);

    await page.locator('#probe').click();
    await page.keyboard.type('c/');
    assert.equal(await page.locator('#probe').inputValue(), 'c/');
    assert.deepEqual(await fired(), []);

    await page.evaluate(() => {
      document.activeElement.blur();
      const dialog = document.createElement('div');
      dialog.setAttribute('role', 'dialog');
      dialog.id = 'probe-dialog';
      document.body.append(dialog);
    });
    await page.keyboard.press('c');
    assert.deepEqual(await fired(), []);
    await page.evaluate(() => document.querySelector('#probe-dialog').remove());
  });

  test('an unknown path shows the not-found line; /staff/* lands on / without a history entry', async () => {
    await page.goto(`${stack.origin}/no/such/page`);
    await page.getByText('This page does not exist.').waitFor();

    await page.goto(`${stack.origin}/inbox`);
    await page.goto(`${stack.origin}/staff/agents/7`);
    await page.waitForURL(`${stack.origin}/`);
    await page.goBack();
    await page.waitForURL(`${stack.origin}/inbox`);
  });

  test('narrow layout at 900 px: bottom bar, more-areas sheet and its focus rules; wide at 901 px', async () => {
    await page.setViewportSize({ width: 900, height: 800 });
    await page.goto(`${stack.origin}/waiting`);
    assert.equal(await page.getByRole('button', { name: 'Navigation' }).count(), 0);
    const bar = page.getByRole('navigation', { name: 'Navigation' });
    assert.equal(await bar.getByRole('link', { name: 'Waiting' }).getAttribute('aria-current'), 'page');
    assert.equal(await bar.getByRole('link', { name: 'Today' }).getAttribute('aria-current'), null);
    assert.equal(await page.getByRole('button', { name: /^Search/ }).count(), 1);

    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        return (el.querySelector('.nav-label') ?? el).textContent;
      });
    const more = page.getByRole('button', { name: 'More' });
    await more.click();
    const sheet = page.getByRole('dialog', { name: 'More areas' });
    await sheet.waitFor();
    assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');
    assert.equal(await focused(), 'waiting');

    // Tab and Shift+Tab stay inside the sheet.
    const focusables = await sheet.locator('a[href], button:not([disabled])').count();
    for (let i = 0; i < focusables; i += 1) await page.keyboard.press('Tab');
    assert.equal(await focused(), 'waiting');
    await sheet.getByRole('link', { name: /^today/ }).focus();
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'json');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#mobile-areas') !== null), true);

    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');
    assert.equal(await focused(), 'More');

    // Clicks inside keep it open; the backdrop closes it.
    await more.click();
    await sheet.locator('.nav-heading').first().click();
    assert.equal(await sheet.count(), 1);
    // That click took the focus off the links: Escape still closes the sheet.
    assert.equal(await page.evaluate(() => document.activeElement.closest('#mobile-areas') === null), true);
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await more.click();
    await sheet.waitFor();
    await page.mouse.click(450, 20);
    await sheet.waitFor({ state: 'detached' });

    // Choosing a link closes it and navigates.
    await more.click();
    await sheet.getByRole('link', { name: /^people/ }).click();
    await page.waitForURL(`${stack.origin}/people`);
    assert.equal(await sheet.count(), 0);

    await page.setViewportSize({ width: 901, height: 800 });
    await page.getByRole('button', { name: 'Navigation' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'More' }).count(), 0);
    await page.setViewportSize({ width: 1280, height: 850 });
  });
});

describe('session across tabs', () => {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(async () => stack?.close());

  test('signing out in one tab ends the session in the other', async () => {
    const context = await stack.browser.newContext();
    const first = await context.newPage();
    await signInThroughPage(first, stack.origin, 'dora@example.com');
    await first.goto(`${stack.origin}/next`);
    const second = await context.newPage();
    await second.goto(`${stack.origin}/inbox`);
    await second.locator('#main').waitFor();

    await second.getByRole('button', { name: 'Navigation' }).hover();
    await second.getByRole('button', { name: 'logout' }).click();
    await second.getByRole('heading', { name: 'Your space, by email.' }).waitFor();
    assert.equal(new URL(second.url()).pathname, '/');

    await first.getByRole('heading', { name: 'Your space, by email.' }).waitFor();
    assert.equal(new URL(first.url()).pathname, '/');
    const me = await first.evaluate(async () => (await fetch('/api/me')).status);
    assert.equal(me, 401);
    await context.close();
  });
});
