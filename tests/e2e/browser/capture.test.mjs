// Capture and the Inbox against the real service: the capture bar ("c", toasts, the key
// clicks loaded), the Inbox list, and the processing dialog with the service's suggestion,
// a changed destination, a person folded in, and the two ways of closing without an item.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

async function api(page, path, options) {
  const answer = await apiFromPage(page, path, options);
  assert.ok(answer.status < 300, `${options?.method ?? 'GET'} ${path}: ${answer.status} ${answer.body}`);
  return JSON.parse(answer.body);
}

const toast = (page, text) => page.locator('.toast', { hasText: text });
const inboxRow = (page, title) => page.locator('#main .capture-card article.item-row', { hasText: title });

/** The open capture whose text is `text` (the service picks its title). */
async function findCapture(page, text) {
  const { items } = await api(page, '/api/items?type=capture&include_closed=1&limit=200');
  return items.find((item) => item.content === text);
}

/** Items of `type` created from the capture, found by their originated_from link. */
async function createdFrom(page, capture, type) {
  const { items } = await api(page, `/api/items?type=${type}&include_closed=1&limit=200`);
  const found = [];
  for (const item of items) {
    const { item: full } = await api(page, `/api/items/${encodeURIComponent(item.id)}`);
    const relations = JSON.stringify(full.relations ?? full.links ?? []);
    if (relations.includes(capture.id)) found.push(full);
  }
  return found;
}

async function captureWithC(page, text) {
  await page.locator('#main').click({ position: { x: 2, y: 2 } });
  await page.keyboard.press('c');
  const box = page.getByRole('textbox', { name: 'Quick capture' });
  await page.waitForFunction(() => document.activeElement?.classList.contains('capture-input'));
  // The "c" that focused the box is not typed into it.
  assert.equal(await box.inputValue(), '');
  await page.keyboard.type(text);
  assert.equal(await box.inputValue(), text);
  await page.keyboard.press('Enter');
  return box;
}

async function openProcessing(page, title) {
  await inboxRow(page, title).getByRole('button', { name: `process: ${title}` }).click();
  const dialog = page.getByRole('dialog', { name: 'Process capture' });
  await dialog.locator('form.draft').waitFor();
  return dialog;
}

const pressedDestination = (dialog) =>
  dialog.locator('.process-destinations button[aria-pressed="true"] .modal-action-label').innerText();

// A stand-in for the desktop host's bridge, injected at document start: service calls go
// through api_request (forwarded to the real service and logged), menu events come from `emit`.
function standInHost() {
  const log = [];
  const listeners = new Map();
  window.__host = {
    log,
    emit: (event, payload) => (listeners.get(event) ?? new Set()).forEach((fn) => fn(payload)),
  };
  async function invoke(cmd, args) {
    log.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) });
    if (cmd !== 'api_request') return null;
    const { path, method, headers, body } = args.request;
    const response = await fetch(path, { method, headers, body: body ?? undefined });
    const out = {};
    for (const name of ['content-type', 'x-orvane-account']) {
      const value = response.headers.get(name);
      if (value !== null) out[name] = value;
    }
    return { status: response.status, headers: out, body: await response.text() };
  }
  async function listen(event, handler) {
    const set = listeners.get(event) ?? new Set();
    set.add(handler);
    listeners.set(event, set);
    return () => set.delete(handler);
  }
  Object.defineProperty(window, '__ORVANE_BRIDGE__', { value: Object.freeze({ invoke, listen }) });
}

describe('capture and the Inbox', () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
  });
  after(async () => stack?.close());

  test('"c" captures from any page; the same text again is a duplicate; the Inbox lists it', async () => {
    await page.goto(`${stack.origin}/inbox`);
    await page.getByText('Nothing in the Inbox. Capture a thought in the bar below.').waitFor();
    // The click recording is fetched once the bar is there.
    await page.waitForFunction(() =>
      performance.getEntriesByType('resource').some((entry) => entry.name.includes('capture-key-clicks-full')),
    );

    // The recording decodes in the browser into the file the slots are cut from.
    const decoded = await page.evaluate(async () => {
      const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('capture-key-clicks-full'));
      const bytes = await (await fetch(entry.name)).arrayBuffer();
      const buffer = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes);
      return { channels: buffer.numberOfChannels, rate: buffer.sampleRate, length: buffer.length };
    });
    assert.deepEqual(decoded, { channels: 1, rate: 44100, length: Math.round(3.260022676 * 44100) });

    // Count the clicks that start, to see one per typed key.
    await page.addInitScript(() => {
      window.__clicks = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        window.__clicks.push(this.playbackRate.value);
        return start.apply(this, args);
      };
    });
    await page.goto(`${stack.origin}/next`);
    const text = 'Renew the car insurance';
    const box = await captureWithC(page, text);
    await toast(page, 'Captured.').waitFor();
    // At most one click per keystroke (the text and Enter); a click later than 100 ms
    // after its key may be dropped on a busy machine, so only "some" is certain.
    const clicks = await page.evaluate(() => window.__clicks);
    assert.ok(clicks.length >= 1 && clicks.length <= text.length + 1, `${clicks.length} clicks`);
    assert.equal(await box.inputValue(), '');
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'capture-input');

    await captureWithC(page, '  renew the CAR insurance ');
    await toast(page, 'Already in the Inbox.').waitFor();
    assert.equal(await box.inputValue(), '');

    const capture = await findCapture(page, text);
    assert.ok(capture, 'the capture is stored with its text');
    assert.equal(capture.status, 'inbox');
    const { items } = await api(page, '/api/items?type=capture&limit=200');
    assert.equal(items.filter((item) => /insurance/i.test(item.content ?? '')).length, 1);

    await page.goto(`${stack.origin}/inbox`);
    await inboxRow(page, capture.title).waitFor();
    assert.equal(await page.locator('.page-bar-name', { hasText: 'inbox' }).count(), 1);
  });

  test('the button waits for text and the page keeps what could not be sent', async () => {
    await page.goto(`${stack.origin}/inbox`);
    const box = page.getByRole('textbox', { name: 'Quick capture' });
    const button = page.locator('form.capture-bar button');
    await box.fill('   ');
    assert.equal(await button.isDisabled(), true);
    // Over the service's limit: the service refuses, the text stays in the box.
    const long = 'x'.repeat(10_001);
    await box.fill(long);
    await box.press('Enter');
    await page.locator('.toast.toast-error').waitFor();
    assert.equal(await box.inputValue(), long);
    await box.fill('');
  });

  test('processing with the suggested destination creates that item and empties the Inbox of it', async () => {
    await page.goto(`${stack.origin}/inbox`);
    const text = 'Call the dentist tomorrow';
    await captureWithC(page, text);
    await toast(page, 'Captured.').last().waitFor();
    const capture = await findCapture(page, text);
    const suggestion = await api(page, `/api/captures/${encodeURIComponent(capture.id)}/suggest`);
    assert.equal(suggestion.type, 'action');
    assert.ok(suggestion.due_date, 'a date word gives a due date');

    await inboxRow(page, capture.title).waitFor();
    const dialog = await openProcessing(page, capture.title);
    assert.equal(await dialog.locator('.process-source').innerText(), text);
    assert.equal(await pressedDestination(dialog), 'Next');
    assert.equal(await dialog.getByLabel('Title', { exact: true }).inputValue(), suggestion.title);
    await dialog.getByRole('button', { name: /Discard suggestion/ }).waitFor();
    await dialog.getByRole('button', { name: /Accept and process/ }).click();
    await toast(page, 'Capture processed into 1 item(s).').waitFor();
    await dialog.waitFor({ state: 'detached' });
    await inboxRow(page, capture.title).waitFor({ state: 'detached' });

    const [item] = await createdFrom(page, capture, 'action');
    assert.ok(item, 'an action originated from the capture');
    assert.equal(item.title, suggestion.title);
    assert.equal(item.due_date, suggestion.due_date);
    assert.equal(item.content, text);
    const closed = (await api(page, `/api/items/${encodeURIComponent(capture.id)}`)).item;
    assert.equal(closed.status, 'processed');

    // The created item opens on its own page.
    await page.goto(`${stack.origin}/i/${encodeURIComponent(item.id)}`);
    await page.locator('#main').getByText(item.title, { exact: false }).first().waitFor();
  });

  test('a changed destination with keys, an edited title and a tag is what gets created', async () => {
    await page.goto(`${stack.origin}/inbox`);
    const text = 'Maybe learn to play the cello';
    await captureWithC(page, text);
    await toast(page, 'Captured.').last().waitFor();
    const capture = await findCapture(page, text);
    const dialog = await openProcessing(page, capture.title);
    const suggested = await pressedDestination(dialog);
    assert.equal(suggested, 'Someday');

    // "6" makes it a meeting: the draft keeps its title and is no longer the suggestion.
    await dialog.locator('.process-destinations button').first().focus();
    await page.keyboard.press('6');
    assert.equal(await pressedDestination(dialog), 'Meeting');
    assert.equal(await dialog.getByRole('button', { name: /Discard suggestion/ }).count(), 0);
    await page.keyboard.press('8');
    assert.equal(await pressedDestination(dialog), 'Note');
    await dialog.getByLabel('Title', { exact: true }).fill('Cello lessons, maybe');
    await dialog.getByRole('button', { name: /^tags/ }).click();
    await dialog.getByRole('combobox').fill('music');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    await dialog.getByRole('button', { name: /^tags\s*#music/ }).waitFor();
    await page.keyboard.press('Control+Enter');
    await toast(page, 'Capture processed into 1 item(s).').waitFor();
    await dialog.waitFor({ state: 'detached' });

    const [note] = await createdFrom(page, capture, 'note');
    assert.ok(note, 'a note originated from the capture');
    assert.equal(note.title, 'Cello lessons, maybe');
    assert.equal(note.content, text);
    assert.deepEqual(note.tags, ['music']);
    assert.deepEqual(await createdFrom(page, capture, 'someday'), []);
  });

  test('a waiting-for names the person, replacing the capture’s own owner', async () => {
    const { item: ana } = await api(page, '/api/items', { method: 'POST', body: { type: 'person', title: 'Ana Lima' } });
    const { item: bob } = await api(page, '/api/items', { method: 'POST', body: { type: 'person', title: 'Bob Reis' } });
    const text = 'Waiting for Ana to send the signed lease';
    await api(page, '/api/captures', { method: 'POST', body: { text } });
    const capture = await findCapture(page, text);
    await api(page, `/api/items/${encodeURIComponent(capture.id)}/people`, {
      method: 'POST',
      body: { people: [{ id: bob.id, role: 'responsible' }] },
    });

    await page.goto(`${stack.origin}/inbox`);
    const dialog = await openProcessing(page, capture.title);
    assert.equal(await pressedDestination(dialog), 'Waiting');
    const owner = dialog.getByLabel('Owner');
    assert.equal(await owner.inputValue(), ana.id);
    await dialog.getByRole('button', { name: /Accept and process/ }).waitFor();
    // A follow-up date, typed and committed on leaving the box, is sent with the item.
    const followUp = dialog.getByLabel('Follow-up');
    await followUp.fill('2030-05-06');
    await followUp.press('Tab');
    await dialog.getByRole('button', { name: /^Process/ }).waitFor();
    await page.keyboard.press('Control+Enter');
    await toast(page, 'Capture processed into 1 item(s).').waitFor();

    const [waiting] = await createdFrom(page, capture, 'waiting');
    assert.ok(waiting, 'a waiting item originated from the capture');
    const roles = (waiting.people ?? []).map((link) => `${link.person_id}:${link.role}`).sort();
    assert.deepEqual(roles, [`${ana.id}:responsible`]);
    assert.ok(waiting.waiting_since, 'waiting since today');
    assert.equal(waiting.follow_up_date, '2030-05-06');
  });

  test('what the service warns about is reported instead of the count', async () => {
    // The service warns about a waiting-for with no follow-up date.
    const text = 'Waiting for the landlord to answer';
    await api(page, '/api/captures', { method: 'POST', body: { text } });
    const capture = await findCapture(page, text);
    await page.goto(`${stack.origin}/inbox`);
    const dialog = await openProcessing(page, capture.title);
    await dialog.locator('.process-destinations button').first().focus();
    await page.keyboard.press('2');
    assert.equal(await pressedDestination(dialog), 'Waiting');
    await page.keyboard.press('Control+Enter');
    await toast(page, 'Processed with warnings; review the created items.').waitFor();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await createdFrom(page, capture, 'waiting')).length, 1);
  });

  test('"already resolved" and "discard" close the capture without an item', async () => {
    const cases = [
      ['Paid the parking fine already', 'x', 'Capture resolved.'],
      ['Something not worth keeping', null, 'Capture discarded.'],
    ];
    for (const [text, key, done] of cases) {
      await api(page, '/api/captures', { method: 'POST', body: { text } });
      const capture = await findCapture(page, text);
      await page.goto(`${stack.origin}/inbox`);
      const dialog = await openProcessing(page, capture.title);
      if (key) {
        await dialog.locator('.process-destinations button').first().focus();
        await page.keyboard.press(key);
      } else {
        await dialog.getByRole('button', { name: 'discard', exact: true }).click();
      }
      await toast(page, done).waitFor();
      await dialog.waitFor({ state: 'detached' });
      await inboxRow(page, capture.title).waitFor({ state: 'detached' });
      const closed = (await api(page, `/api/items/${encodeURIComponent(capture.id)}`)).item;
      assert.notEqual(closed.status, 'inbox');

      // Under the closed filter it is listed, with no "process" command.
      await page.goto(`${stack.origin}/inbox?situation=closed`);
      await inboxRow(page, capture.title).waitFor();
      assert.equal(await inboxRow(page, capture.title).locator('.item-command').count(), 0);
    }
  });

  test('processing twice: the second answer is refused and the dialog stays open', async () => {
    const text = 'Book the train to Porto';
    await api(page, '/api/captures', { method: 'POST', body: { text } });
    const capture = await findCapture(page, text);
    await page.goto(`${stack.origin}/inbox`);
    const dialog = await openProcessing(page, capture.title);
    // Meanwhile another window resolves it.
    await api(page, `/api/captures/${encodeURIComponent(capture.id)}/process`, {
      method: 'POST',
      body: { resolution: 'done' },
    });
    await dialog.getByRole('button', { name: /Accept and process/ }).click();
    await page.locator('.toast.toast-error').last().waitFor();
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await dialog.locator('form.draft').count(), 1);
    assert.deepEqual(await createdFrom(page, capture, 'action'), []);
  });

  test("with the host's bridge, the menu's Quick Capture focuses the bar and the capture goes through api_request", async () => {
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    try {
      const desk = await context.newPage();
      await desk.addInitScript(standInHost);
      await signInThroughPage(desk, stack.origin, 'desk@example.com');
      await desk.evaluate(() => window.__host.emit('orvane:menu', '/inbox'));
      await desk.getByText('Nothing in the Inbox. Capture a thought in the bar below.').waitFor();
      await desk.evaluate(() => window.__host.emit('orvane:menu', 'capture'));
      await desk.waitForFunction(() => document.activeElement?.classList.contains('capture-input'));
      await desk.keyboard.type('Fix the bike light');
      await desk.keyboard.press('Enter');
      await toast(desk, 'Captured.').waitFor();
      await desk.locator('#main .capture-card', { hasText: 'Fix the bike light' }).waitFor();
      const sent = (await desk.evaluate(() => window.__host.log))
        .filter((entry) => entry.cmd === 'api_request' && entry.args.request.path === '/api/captures')
        .map((entry) => entry.args.request);
      assert.equal(sent.length, 1);
      assert.equal(sent[0].method, 'POST');
      assert.deepEqual(JSON.parse(sent[0].body), { text: 'Fix the bike light' });
      assert.match(sent[0].headers['x-orvane-account'], /.+/);
    } finally {
      await context.close();
    }
  });
});
