// API keys and autonomy rules from the settings page, against the real service: a key made
// in the page works for a program outside it until it is revoked, and rules survive a reload.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

describe('settings: API keys and autonomy', () => {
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

  // A program outside the page: no cookies, only the key.
  const withKey = (token, path, init = {}) =>
    fetch(`${stack.origin}${path}`, {
      ...init,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...(init.headers ?? {}) },
    });

  test('a key is created, shown once, works for a program, and stops working when revoked', async () => {
    await page.goto(`${stack.origin}/settings/user`);
    const keys = page.locator('.settings-keys');
    await keys.getByText('No API keys yet.').waitFor();
    await keys.getByRole('button', { name: 'Generate key' }).click();
    const create = page.getByRole('dialog', { name: 'Generate key' });
    await create.getByLabel('Key name').fill('  Backup script ');
    await create.getByText('Additional permissions').click();
    await create.getByRole('checkbox', { name: 'Export' }).check();
    await create.getByRole('button', { name: /^Generate key/ }).click();

    const secret = page.getByRole('dialog', { name: 'Your new API key' });
    await secret.waitFor();
    const box = secret.locator('input.api-key-token');
    assert.equal(await box.getAttribute('type'), 'password');
    await secret.getByRole('button', { name: 'Show key' }).click();
    assert.equal(await box.getAttribute('type'), 'text');
    const token = await box.inputValue();
    assert.ok(token.length >= 40, `token ${token.length} characters`);
    await secret.locator('.btn-primary').click();
    await secret.waitFor({ state: 'detached' });
    assert.equal(await page.locator('input.api-key-token').count(), 0);

    const row = keys.locator('.api-key-row', { hasText: 'Backup script' });
    assert.match(await row.locator('.api-key-meta').innerText(), /^Read GTD, Export · Active · /);
    assert.equal(await keys.locator('.section-count').innerText(), '1');

    // Read and export are granted; writing is not.
    assert.equal((await withKey(token, '/api/items')).status, 200);
    // Exporting also needs the autonomy rule: none is allowed until the user allows it.
    const held = await withKey(token, '/api/export?format=json');
    assert.equal(held.status, 403);
    assert.match((await held.json()).error, /export\.read/);
    const allowed = await apiFromPage(page, '/api/autonomy/export.read', {
      method: 'PUT',
      body: { allowed: true, note: '' },
    });
    assert.equal(allowed.status, 200, allowed.body);
    assert.equal((await withKey(token, '/api/export?format=json')).status, 200);
    const write = await withKey(token, '/api/items', {
      method: 'POST',
      body: JSON.stringify({ type: 'action', title: 'From the key' }),
    });
    assert.equal(write.status, 403);

    await row.getByRole('button', { name: 'Revoke' }).click();
    const revoke = page.getByRole('dialog', { name: 'Revoke this key?' });
    await revoke.getByRole('button', { name: /^Revoke/ }).click();
    await revoke.waitFor({ state: 'detached' });
    await row.getByText(/· Revoked ·/).waitFor();
    assert.deepEqual(await row.getByRole('button').allInnerTexts(), ['Delete']);
    assert.equal(await keys.locator('.section-count').count(), 0);
    assert.equal((await withKey(token, '/api/items')).status, 401);

    await row.getByRole('button', { name: 'Delete' }).click();
    const remove = page.getByRole('dialog', { name: 'Delete this API key?' });
    await remove.getByRole('button', { name: /^Delete/ }).click();
    await keys.getByText('No API keys yet.').waitFor();
  });

  test('autonomy toggles and notes survive a reload', async () => {
    await page.goto(`${stack.origin}/settings/user`);
    const open = async () => {
      const toggle = page.getByRole('button', { name: /Autonomy/ });
      assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
      await toggle.click();
      await page.getByRole('form', { name: 'Create captures' }).waitFor();
    };
    await open();
    const capture = page.getByRole('form', { name: 'Create captures' });
    const save = capture.getByRole('button', { name: 'Save' });
    assert.equal(await save.isDisabled(), true);
    await capture.getByRole('checkbox', { name: 'Allow on its own' }).check();
    await capture.getByLabel('Guidance: Create captures').fill('Only from e-mail forwards');
    await save.click();
    await page.locator('.toast', { hasText: 'Rule saved.' }).waitFor();
    await page.waitForFunction(() => document.querySelector('form[aria-label="Create captures"] button[type=submit]')?.disabled);

    const complete = page.getByRole('form', { name: 'Complete items' });
    await complete.getByLabel('Guidance: Complete items').fill('Never on Fridays');
    await complete.getByLabel('Guidance: Complete items').press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.toast').length >= 2);

    await page.reload();
    await open();
    assert.equal(await capture.getByRole('checkbox', { name: 'Allow on its own' }).isChecked(), true);
    assert.equal(await capture.getByLabel('Guidance: Create captures').inputValue(), 'Only from e-mail forwards');
    assert.equal(await complete.getByRole('checkbox', { name: 'Allow on its own' }).isChecked(), false);
    assert.equal(await complete.getByLabel('Guidance: Complete items').inputValue(), 'Never on Fridays');
    const other = page.getByRole('form', { name: 'Delegate' });
    assert.equal(await other.getByRole('checkbox', { name: 'Allow on its own' }).isChecked(), false);
    assert.equal(await other.getByLabel('Guidance: Delegate').inputValue(), '');
  });
});
