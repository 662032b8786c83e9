// The settings page against the real service: the profile drives the whole client,
// exports arrive as files, and a JSON export imports into another account.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

const ITEMS = [
  ['action', 'Call the bank'],
  ['action', 'Draft the plan'],
  ['waiting', 'Quote from Ana'],
  ['someday', 'Learn Greek'],
];

describe('settings page', () => {
  let stack;
  let context;
  let page;
  let jsonExport;

  before(async () => {
    stack = await startStack();
    context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 }, acceptDownloads: true });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
    for (const [type, title] of ITEMS) {
      const answer = await apiFromPage(page, '/api/items', { method: 'POST', body: { type, title } });
      assert.ok(answer.status < 300, `create ${type}: ${answer.status} ${answer.body}`);
    }
  });
  after(async () => stack?.close());

  const me = async () => JSON.parse((await apiFromPage(page, '/api/me')).body).account;
  const openTree = async () => {
    // Named in the account's language.
    await page.getByRole('button', { name: /^(Navigation|Navegação)$/ }).hover();
    const tree = page.getByRole('navigation', { name: /^(Areas|Áreas)$/ });
    await tree.waitFor();
    return tree;
  };
  const todayMark = async () => {
    await page.locator('.page-bar-mark svg').waitFor();
    return page.locator('.page-bar-mark svg').getAttribute('class');
  };
  const download = async (click) => {
    const [file] = await Promise.all([page.waitForEvent('download'), click()]);
    return { name: file.suggestedFilename(), text: await readFile(await file.path(), 'utf8') };
  };

  test('a new zone and language apply to the whole client without a reload', async () => {
    // São Paulo and Tokyo are twelve hours apart: the day mark of the Today page flips.
    await page.goto(`${stack.origin}/`);
    const before = await todayMark();
    await (await openTree()).getByRole('link', { name: 'user' }).click();
    await page.getByRole('heading', { name: /Profile/ }).waitFor();
    assert.equal(await page.locator('.settings-page').getAttribute('lang'), 'en');

    await page.getByRole('button', { name: 'Select time zone: America/Sao_Paulo' }).click();
    const search = page.getByRole('combobox', { name: 'Search time zones…' });
    await search.fill('tokyo');
    assert.equal(await page.locator('.timezone-status').innerText(), '1 of 597 time zones');
    await search.press('Enter');
    const trigger = page.getByRole('button', { name: 'Select time zone: Asia/Tokyo' });
    await trigger.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('timezone-trigger')), true);
    await page.getByLabel('Language').selectOption('pt-BR');
    await page.getByRole('button', { name: 'Save' }).click();

    await page.locator('.toast', { hasText: 'Salvo.' }).waitFor();
    await page.getByRole('heading', { name: /Perfil/ }).waitFor();
    assert.equal(await page.locator('.settings-page').getAttribute('lang'), 'pt-BR');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'pt-BR');
    assert.equal(await page.getByRole('button', { name: 'Salvar' }).isDisabled(), true);
    const account = await me();
    assert.equal(account.timezone, 'Asia/Tokyo');
    assert.equal(account.locale, 'pt-BR');

    const tree = await openTree();
    await tree.getByRole('link', { name: 'hoje' }).click();
    assert.notEqual(await todayMark(), before);
    assert.equal(new URL(page.url()).pathname, '/');

    // Back to English and São Paulo for the tests below.
    await page.goto(`${stack.origin}/settings/user`);
    await page.getByRole('button', { name: 'Selecionar fuso horário: Asia/Tokyo' }).click();
    await page.getByRole('combobox', { name: 'Buscar fuso horário…' }).fill('sao paulo');
    await page.getByRole('option', { name: /America\/Sao_Paulo/ }).click();
    await page.getByLabel('Idioma').selectOption('en');
    await page.getByRole('button', { name: 'Salvar' }).click();
    await page.locator('.toast', { hasText: 'Saved.' }).waitFor();
    assert.deepEqual(
      (({ timezone, locale }) => ({ timezone, locale }))(await me()),
      { timezone: 'America/Sao_Paulo', locale: 'en' },
    );
  });

  test('JSON and Markdown exports arrive as files, from the page and from the navigation tree', async () => {
    await page.goto(`${stack.origin}/settings/user`);
    const json = await download(() => page.getByRole('link', { name: 'Download JSON' }).click());
    assert.match(json.name, /\.json$/);
    const document = JSON.parse(json.text);
    assert.equal(typeof document.source, 'string');
    const titles = document.items.map((item) => item.title);
    for (const [, title] of ITEMS) assert.ok(titles.includes(title), `${title} in ${titles}`);
    jsonExport = json;

    const markdown = await download(() => page.getByRole('link', { name: 'Download Markdown' }).click());
    assert.match(markdown.name, /\.md$/);
    assert.match(markdown.text, /^# /);
    for (const [, title] of ITEMS) assert.ok(markdown.text.includes(title), `${title} in the Markdown export`);

    const fromTree = await download(async () => (await openTree()).getByRole('link', { name: 'json' }).click());
    assert.deepEqual(
      JSON.parse(fromTree.text).items.map((item) => item.title).sort(),
      titles.slice().sort(),
    );
  });

  test('the JSON export imports into a second account, and a second press imports nothing twice', async () => {
    assert.ok(jsonExport, 'the export test ran first');
    const other = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    try {
      const second = await other.newPage();
      await signInThroughPage(second, stack.origin, 'bia@example.com');
      await second.goto(`${stack.origin}/settings/user`);
      await second.getByRole('button', { name: 'Import JSON' }).click();
      await second.getByLabel('JSON file').setInputFiles({
        name: jsonExport.name,
        mimeType: 'application/json',
        buffer: Buffer.from(jsonExport.text),
      });
      await second.getByText(jsonExport.name, { exact: true }).waitFor();
      const imports = [];
      second.on('request', (request) => {
        if (request.url().includes('/api/import')) imports.push(request.headers()['idempotency-key']);
      });
      const button = second.getByRole('button', { name: 'Import into your account' });
      await button.click();
      const result = second.locator('.import-result');
      await result.waitFor();
      const count = (label) =>
        result.locator('.import-count', { has: second.locator('dt', { hasText: new RegExp(`^${label}$`) }) }).locator('dd');
      assert.equal(await count('Imported').innerText(), String(ITEMS.length));

      // Same file, same option: the same key, and the service gives the stored answer.
      await button.click();
      await second.waitForFunction(() => !document.querySelector('.import-panel .btn-primary')?.disabled);
      await result.waitFor();
      assert.equal(imports.length, 2);
      assert.equal(imports[0], imports[1]);

      await second.goto(`${stack.origin}/next`);
      for (const title of ['Call the bank', 'Draft the plan']) {
        await second.getByRole('link', { name: title, exact: true }).waitFor();
      }
      const items = JSON.parse((await apiFromPage(second, '/api/items?type=action')).body).items;
      assert.equal(items.filter((item) => item.title === 'Call the bank').length, 1);
    } finally {
      await other.close();
    }
  });
});
