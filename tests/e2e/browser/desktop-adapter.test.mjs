// The client as the desktop host shows it: a stand-in bridge object is injected at
// document start; it forwards api_request to the real service and records every call.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { signInThroughPage, startStack } from './support.mjs';

const V = 'Ab0_-'.repeat(8) + 'xyz'; // 43 characters

function fakeHost(config) {
  const log = [];
  const listeners = new Map();
  const emit = (event, payload) => (listeners.get(event) ?? new Set()).forEach((fn) => fn(payload));
  window.__host = { log, emit, events: [], addresses: [] };
  // Every address the router writes, so a route the page moves on from is still seen.
  for (const method of ['pushState', 'replaceState']) {
    const original = history[method];
    history[method] = function (state, title, url) {
      if (url !== undefined && url !== null) window.__host.addresses.push(new URL(String(url), location.href).hash);
      return original.call(this, state, title, url);
    };
  }
  for (const name of ['orvane:capture', 'orvane:search', 'orvane:check-updates']) {
    window.addEventListener(name, () => window.__host.events.push(name));
  }
  async function invoke(cmd, args) {
    log.push({ cmd, args: JSON.parse(JSON.stringify(args ?? null)) });
    if (cmd === 'api_request') {
      if (config.rejectApi) throw config.rejectApi;
      const { path, method, headers, body } = args.request;
      const response = await fetch(path, { method, headers, body: body ?? undefined });
      const out = {};
      for (const name of ['content-type', 'content-disposition', 'x-orvane-account', 'retry-after']) {
        const value = response.headers.get(name);
        if (value !== null) out[name] = value;
      }
      return { status: response.status, headers: out, body: await response.text() };
    }
    if (cmd === 'plugin:deep-link|get_current') return config.startLinks ?? null;
    if (cmd === 'plugin:updater|check') return null;
    if (cmd === 'set_locale' || cmd === 'plugin:opener|open_url') return null;
    throw `unknown command ${cmd}`;
  }
  async function listen(event, handler) {
    const set = listeners.get(event) ?? new Set();
    set.add(handler);
    listeners.set(event, set);
    return () => set.delete(handler);
  }
  Object.defineProperty(window, '__ORVANE_BRIDGE__', { value: Object.freeze({ invoke, listen }) });
}

describe('desktop adapter with a stand-in bridge', () => {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(async () => stack?.close());

  async function desktopPage(config = {}) {
    const context = await stack.browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(fakeHost, config);
    return { context, page };
  }

  const hostLog = (page) => page.evaluate(() => window.__host.log);

  test('service calls travel as request records and come back as responses', async () => {
    const { context, page } = await desktopPage();
    await signInThroughPage(page, stack.origin, 'eva@example.com');
    // The tree loads the counts when it opens.
    await page.getByRole('button', { name: 'Navigation' }).hover();
    await page.waitForFunction(() => document.querySelectorAll('.nav-count').length === 3);
    const log = await hostLog(page);
    const requests = log.filter((e) => e.cmd === 'api_request').map((e) => e.args.request);
    const me = requests.find((r) => r.path === '/api/me');
    assert.deepEqual(me, { path: '/api/me', method: 'GET', headers: {}, body: null });
    const counts = requests.find((r) => r.path === '/api/counts');
    assert.match(counts.headers['x-orvane-account'], /.+/);
    assert.ok(log.some((e) => e.cmd === 'set_locale' && e.args.locale === 'en'));
    // The route lives in the fragment.
    await page.getByRole('link', { name: /^inbox/ }).click();
    await page.waitForFunction(() => location.hash === '#/inbox');
    assert.equal(new URL(page.url()).pathname, '/');
    await context.close();
  });

  test('a rejected invoke becomes an error in the user\'s language', async () => {
    const { context, page } = await desktopPage({
      rejectApi: 'Não foi possível conectar ao Orvane. Confira sua conexão com a internet e tente novamente.',
    });
    await page.goto(`${stack.origin}/`);
    await page.getByRole('heading', { name: 'Could not sign in' }).waitFor();
    assert.equal(
      await page.getByRole('alert').innerText(),
      'Could not connect to Orvane. Check your internet connection and try again.',
    );
    await page.getByRole('button', { name: 'Try again' }).waitFor();
    await context.close();
  });

  test('deep links at start and later navigate; malformed ones are ignored', async () => {
    const { context, page } = await desktopPage({
      startLinks: [`orvane://oauth/google-calendar?oauth=${V}&plugin_error=1`],
    });
    await signInThroughPage(page, stack.origin, 'fred@example.com');
    await page.waitForFunction(() => location.hash.startsWith('#/settings/user'));
    const addresses = () => page.evaluate(() => window.__host.addresses);
    const finishes = async (plugin) =>
      (await hostLog(page)).filter(
        (entry) => entry.cmd === 'api_request' && entry.args.request.path === `/api/plugins/${plugin}/finish`,
      );
    assert.ok(
      (await addresses()).includes(`#/settings/user?plugin=google-calendar&oauth=${V}&plugin_error=1`),
      String(await addresses()),
    );
    // The settings page handles the return: a provider's failure finishes nothing, and the
    // parameters leave the address.
    await page.waitForFunction(() => location.hash === '#/settings/user');
    assert.deepEqual(await finishes('google-calendar'), []);

    await page.evaluate(
      (links) => window.__host.emit('deep-link://new-url', links),
      [`orvane://OAUTH/wispr-flow?oauth=${V}`, `orvane://oauth/wispr-flow?oauth=${V}`],
    );
    await page.waitForFunction(() => window.__host.addresses.some((hash) => hash.includes('plugin=wispr-flow')));
    assert.deepEqual(
      (await addresses()).filter((hash) => hash.includes('plugin=wispr-flow')),
      [`#/settings/user?plugin=wispr-flow&oauth=${V}`],
    );
    // The well-formed link's state is finished once, through the host.
    await page.waitForFunction(() => location.hash === '#/settings/user');
    const sent = await finishes('wispr-flow');
    assert.equal(sent.length, 1);
    assert.deepEqual(JSON.parse(sent[0].args.request.body), { state: V });
    await context.close();
  });

  test('menu commands navigate, go back, and fire window events', async () => {
    const { context, page } = await desktopPage();
    await signInThroughPage(page, stack.origin, 'gil@example.com');
    await page.waitForFunction(() => window.__host.log.some((e) => e.cmd === 'plugin:updater|check'));

    await page.evaluate(() => window.__host.emit('orvane:menu', '/inbox'));
    await page.waitForFunction(() => location.hash === '#/inbox');
    await page.evaluate(() => window.__host.emit('orvane:menu', '/settings/user'));
    await page.waitForFunction(() => location.hash === '#/settings/user');
    await page.evaluate(() => window.__host.emit('orvane:menu', 'back'));
    await page.waitForFunction(() => location.hash === '#/inbox');

    await page.evaluate(() => window.__host.emit('orvane:menu', 'capture'));
    await page.evaluate(() => window.__host.emit('orvane:menu', 'search'));
    assert.deepEqual(await page.evaluate(() => window.__host.events), ['orvane:capture', 'orvane:search']);

    // "Check for Updates…" runs a manual check; the stand-in updater finds nothing.
    await page.evaluate(() => window.__host.emit('orvane:menu', 'check-updates'));
    const card = page.getByRole('complementary', { name: 'App updates' });
    await card.getByText('You have the latest version').waitFor();
    const checks = (await hostLog(page)).filter((e) => e.cmd === 'plugin:updater|check');
    assert.equal(checks.length, 2);
    assert.equal(checks[0].args.timeout, 15000);
    await card.getByRole('button', { name: 'Close' }).click();
    await card.waitFor({ state: 'detached' });
    await context.close();
  });

  test('external links open through the opener; in-page anchors scroll; routes stay in the app', async () => {
    const { context, page } = await desktopPage();
    await signInThroughPage(page, stack.origin, 'hana@example.com');
    await page.evaluate(() => {
      const main = document.querySelector('#main');
      main.insertAdjacentHTML(
        'beforeend',
        '<a id="ext" href="https://example.com/docs?x=1">ext</a><a id="mail" href="MAILTO:a@b.c">mail</a>' +
          '<a id="anchor" href="#target">anchor</a><p id="target" tabindex="-1">target</p>' +
          '<a id="broken" href="#%E0">broken</a>',
      );
    });
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    const before = page.url();
    await page.click('#ext');
    await page.click('#mail');
    await page.click('#anchor');
    const opened = (await hostLog(page)).filter((e) => e.cmd === 'plugin:opener|open_url').map((e) => e.args.url);
    assert.deepEqual(opened, ['https://example.com/docs?x=1', 'mailto:a@b.c']);
    assert.equal(page.url(), before);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'target');
    // A malformed escape in an in-page anchor names no element and must not throw.
    await page.click('#broken');
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});
