// The real desktop host under Xvfb, driven through WebKitWebDriver, against a real service.
// Run inside scripts/with-session (display, D-Bus session, keyring). One host at a time:
// the program is a single instance.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { repoRoot, startService } from '../lib/service.mjs';
import * as h from './host.mjs';

let service;
before(async () => {
  service = await startService({ port: 4871 });
});
after(async () => {
  await service?.stop();
});

// The one version of the repository, which the program and its desktop entry carry.
const version = (await readFile(`${repoRoot}/VERSION`, 'utf8')).trim();

// The client's sign-in page (no session in this fresh keyring): its e-mail field.
const emailField = 'input[type="email"], input[autocomplete="email"], input[name="email"]';

async function withHost(options, body) {
  const host = await h.launchHost(options);
  try {
    await h.waitForApp(host.session);
    // Settled: the client has asked the service who is signed in and shows the sign-in page.
    await h.waitFor('the sign-in page', () => host.session.execute(`return !!document.querySelector('${emailField}');`));
    return await body(host);
  } finally {
    await host.stop();
  }
}

const invoke = (session, cmd, args) =>
  session.evaluate('return await window.__ORVANE_BRIDGE__.invoke(args[0], args[1]);', cmd, args);
const invokeError = (session, cmd, args) =>
  session.evaluate(
    `try { await window.__ORVANE_BRIDGE__.invoke(args[0], args[1]); return { resolved: true }; }
     catch (error) { return { rejected: error }; }`,
    cmd,
    args,
  );

describe('window and embedded client', () => {
  test('the window "main" is titled Orvane, 1280 × 850, at least 760 × 600, and shows the client', async () => {
    await withHost({}, async ({ session }) => {
      const id = await h.waitFor('the Orvane window', () => h.mainWindowId());
      assert.equal(await h.xdo('getwindowname', id), 'Orvane');
      const rect = await session.windowRect();
      assert.deepEqual([rect.width, rect.height], [1280, 850]);
      // The page lives below the menu bar, inside the same 1280 × 850.
      const [innerWidth, innerHeight] = await session.execute('return [innerWidth, innerHeight];');
      assert.equal(innerWidth, 1280);
      assert.ok(innerHeight > 700 && innerHeight < 850, `inner height ${innerHeight}`);

      await session.setWindowRect({ width: 500, height: 400 });
      const small = await h.waitFor('the resize', async () => {
        const r = await session.windowRect();
        return r.width !== 1280 || r.height !== 850 ? r : null;
      }, 5000);
      assert.ok(small.width >= 760 && small.height >= 600, JSON.stringify(small));

      // The client itself rendered from the asset table (not an error page of the webview).
      const page = await session.execute(
        'return { href: location.href, text: document.body.innerText, scripts: document.scripts.length };',
      );
      assert.match(page.href, /^app:\/\/localhost\//);
      assert.match(page.text, /Sign in/);
      assert.ok(page.scripts > 0);
    });
  });

  test('assets: router fallback, content types and the policy header on pages', async () => {
    await withHost({}, async ({ session }) => {
      const answers = await session.evaluate(`
        const out = {};
        for (const path of ['/', '/inbox', '/people/7', '/index.html']) {
          const res = await fetch(path);
          out[path] = { status: res.status, type: res.headers.get('content-type'),
                        csp: res.headers.get('content-security-policy'), body: await res.text() };
        }
        const script = document.querySelector('script[src]').getAttribute('src');
        const js = await fetch(script);
        out.script = { status: js.status, type: js.headers.get('content-type'), csp: js.headers.get('content-security-policy') };
        return out;`);
      const index = answers['/index.html'];
      assert.equal(index.status, 200);
      assert.match(index.type, /^text\/html/);
      assert.match(index.csp, /^default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src/);
      for (const path of ['/', '/inbox', '/people/7']) assert.equal(answers[path].body, index.body, path);
      assert.match(answers.script.type, /^text\/javascript/);
      assert.equal(answers.script.csp, null);
    });
  });

  test('the policy blocks inline scripts, eval and requests to other origins', async () => {
    const hits = [];
    const server = createServer((req, res) => {
      hits.push(req.url);
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.end('{}');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const { port } = server.address();
    try {
      await withHost({}, async ({ session }) => {
        const result = await session.evaluate(`
          const script = document.createElement('script');
          script.textContent = 'window.__inlineRan = true;';
          document.head.appendChild(script);
          let evalBlocked = false;
          try { (0, eval)('1 + 1'); } catch { evalBlocked = true; }
          let fetchRefused = false;
          try { await fetch(args[0]); } catch { fetchRefused = true; }
          let serviceRefused = false;
          try { await fetch(args[1] + 'api/auth/config'); } catch { serviceRefused = true; }
          await new Promise((r) => setTimeout(r, 200));
          return { inlineRan: window.__inlineRan === true, evalBlocked, fetchRefused, serviceRefused };`,
          `http://127.0.0.1:${port}/probe`,
          `${service.origin}/`,
        );
        assert.deepEqual(result, { inlineRan: false, evalBlocked: true, fetchRefused: true, serviceRefused: true });
        assert.deepEqual(hits, []);
        // The service is reached only through the host's own command.
        const response = await invoke(session, 'api_request', {
          request: { path: '/api/auth/config', method: 'GET', headers: {}, body: null },
        });
        assert.equal(response.status, 200);
        assert.equal(typeof response.body, 'string');
        // Many calls in flight at once all come back.
        const statuses = await session.evaluate(`
          const call = () => window.__ORVANE_BRIDGE__.invoke('api_request',
            { request: { path: '/api/auth/config', method: 'GET', headers: {}, body: null } });
          return (await Promise.all(Array.from({ length: 12 }, call))).map((r) => r.status);`);
        assert.deepEqual(statuses, Array(12).fill(200));
      });
    } finally {
      server.close();
    }
  });

  test('navigation away from the application origin is refused', async () => {
    await withHost({}, async ({ session }) => {
      await session.execute("location.href = 'https://example.com/';");
      await h.sleep(700);
      assert.match(await session.url(), /^app:\/\/localhost\//);
      assert.equal(await session.execute('return typeof window.__ORVANE_BRIDGE__;'), 'object');
    });
  });

  test('the bridge: exact command names, argument errors, permissions', async () => {
    await withHost({}, async ({ session }) => {
      const bridge = await session.execute(
        'const b = window.__ORVANE_BRIDGE__; return { frozen: Object.isFrozen(b), keys: Object.keys(b).sort() };',
      );
      assert.deepEqual(bridge, { frozen: true, keys: ['invoke', 'listen'] });

      for (const name of ['Set_locale', 'SET_LOCALE', 'Api_request', 'save-text', 'nope']) {
        const outcome = await invokeError(session, name, { locale: 'en' });
        assert.equal(typeof outcome.rejected, 'string', name);
        assert.equal(outcome.rejected, `Unknown command "${name}".`, name);
      }
      assert.equal(await invoke(session, 'set_locale', { locale: 'en' }), null);
      assert.deepEqual(await invokeError(session, 'set_locale', { locale: 'pt' }), { rejected: 'Invalid language.' });
      assert.match((await invokeError(session, 'set_locale', {})).rejected, /locale/);
      assert.match((await invokeError(session, 'api_request', { request: 'GET /' })).rejected, /request/);

      for (const url of ['ftp://example.com/x', 'file:///etc/passwd', 'javascript:alert(1)']) {
        const outcome = await invokeError(session, 'plugin:opener|open_url', { url });
        assert.match(outcome.rejected ?? '', /Not allowed/, url);
      }
      for (const name of ['plugin:clipboard-manager|read_text', 'plugin:process|exit', 'plugin:deep-link|register']) {
        assert.match((await invokeError(session, name, {})).rejected ?? '', /not allowed/, name);
      }
      assert.equal(await invoke(session, 'plugin:clipboard-manager|write_text', { text: 'copied by the page' }), null);
      assert.equal(await invoke(session, 'plugin:app|version'), version);
      assert.equal(await invoke(session, 'plugin:deep-link|get_current'), null);
      assert.equal(typeof (await invokeError(session, 'plugin:updater|check', {})).rejected, 'string');
      // The update panel closes every offered update's handle and expects an answer.
      assert.equal(await invoke(session, 'plugin:resources|close', { rid: 1 }), null);
    });
  });
});

describe('menu', () => {
  test('accelerators and menu items deliver "orvane:menu" to the page', async () => {
    await withHost({}, async ({ session }) => {
      await h.listenInPage(session, 'orvane:menu');
      // Even with the focus in a text field, the accelerators belong to the menu.
      await session.execute(
        "const i = document.createElement('input'); i.id = 'probe-input'; document.body.appendChild(i); i.focus();",
      );
      for (const keys of ['ctrl+k', 'ctrl+shift+c', 'ctrl+bracketleft', 'ctrl+bracketright']) await h.pressKeys(keys);
      await h.activateMenuItem('/inbox');
      await h.activateMenuItem('/');
      const events = await h.waitFor('six menu events', async () => {
        const got = await h.seen(session, 'orvane:menu');
        return got.length >= 6 ? got : null;
      });
      assert.deepEqual(events, ['search', 'capture', 'back', 'forward', '/inbox', '/']);
      assert.equal(await session.execute("return document.getElementById('probe-input').value;"), '');
    });
  });

  test('standard items act natively and send nothing to the page', async () => {
    await withHost({}, async ({ session }) => {
      await h.listenInPage(session, 'orvane:menu');
      // Edit ▸ Select All, Copy, Paste act on the focused field of the page.
      const field = `document.querySelector('${emailField}')`;
      await session.execute(`${field}.value = 'copy-7311@example.com'; ${field}.focus();`);
      await h.activateStandardItem('select-all');
      await h.activateStandardItem('copy');
      await session.execute(`${field}.value = ''; ${field}.focus();`);
      await h.activateStandardItem('paste');
      await h.waitFor('the pasted text', () => session.execute(`return ${field}.value === 'copy-7311@example.com';`), 5000);

      await h.activateStandardItem('about');
      const about = await h.waitFor('the About window', async () => {
        const ids = (await h.xdo('search', '--onlyvisible', '--name', 'Orvane')).split('\n');
        for (const id of ids) {
          const name = await h.xdo('getwindowname', id);
          if (name !== 'Orvane') return name;
        }
        return null;
      }, 5000);
      assert.match(about, /About Orvane/);

      assert.deepEqual(await h.seen(session, 'orvane:menu'), []);
    });
  });

  test('set_locale relabels the native menu and "en" restores it', async () => {
    await withHost({}, async ({ session }) => {
      const label = (items, id) => items.find((i) => i.id === id)?.label;
      assert.equal(label(await h.menuLabels(), 'menu-go'), 'Go');
      // The client's own language switch drives the native menu.
      await session.execute(
        "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'PT').click();",
      );
      const pt = await h.waitFor('Portuguese labels', async () => {
        const items = await h.menuLabels();
        return label(items, 'menu-go') === 'Ir' ? items : null;
      }, 5000);
      assert.deepEqual(
        ['menu-edit', 'menu-go', 'menu-window', 'capture', '/', '/people', '/references'].map((id) => label(pt, id)),
        ['Editar', 'Ir', 'Janela', 'Captura rápida', 'Hoje', 'Pessoas', 'Referências'],
      );
      assert.equal(pt[0].label, 'Orvane');
      assert.ok(pt.some((i) => i.label === 'Quit Orvane'));

      assert.deepEqual(await invokeError(session, 'set_locale', { locale: 'PT-BR' }), { rejected: 'Invalid language.' });
      assert.equal(label(await h.menuLabels(), 'menu-go'), 'Ir');
      assert.equal(await invoke(session, 'set_locale', { locale: 'en' }), null);
      assert.equal(label(await h.menuLabels(), '/people'), 'People');
      assert.equal(await invoke(session, 'set_locale', { locale: 'pt-BR' }), null);
      assert.equal(label(await h.menuLabels(), 'menu-window'), 'Janela');
    });
  });
});

describe('lifecycle', () => {
  test('an unreadable saved session stops start-up with its message and no window', async () => {
    const item = ['service', `${h.identifier}.session`, 'account', 'http://127.0.0.1:4871/'];
    await h.storeSecret(item, 'this is not a session');
    try {
      const start = await h.launchPlain();
      assert.notEqual(start.code, 0);
      assert.match(start.output, /The saved Orvane session could not be read\./);
      assert.equal(await h.mainWindowId({ visibleOnly: false }), null);
    } finally {
      await h.clearSecret(item);
    }
  });

  test('Ctrl+W hides; a second launch shows the same page and exits itself', async () => {
    await withHost({}, async ({ session, pid }) => {
      await session.execute("window.__marker = 'kept';");
      const field = await session.command('POST', '/element', { using: 'css selector', value: emailField });
      await session.command('POST', `/element/${Object.values(field)[0]}/value`, { text: 'half@typ' });
      await h.pressKeys('ctrl+w');
      await h.waitFor('the window to hide', async () => (await h.mainWindowId()) === null, 5000);
      assert.ok(h.alive(pid), 'closing the window does not end the process');
      assert.equal(await session.execute('return document.visibilityState;'), 'hidden');

      const second = await h.launchPlain();
      assert.equal(second.code, 0, second.output);
      await h.waitFor('the window to come back', () => h.mainWindowId(), 5000);
      const state = await session.execute(
        `return { marker: window.__marker, value: document.querySelector('${emailField}').value, visible: document.visibilityState };`,
      );
      assert.deepEqual(state, { marker: 'kept', value: 'half@typ', visible: 'visible' });
      const hosts = [];
      for (const entry of await (await import('node:fs/promises')).readdir('/proc')) {
        if (/^\d+$/.test(entry) && (await h.processName(Number(entry))) === 'orvane-e2e') hosts.push(Number(entry));
      }
      assert.deepEqual(hosts, [pid]);
    });
  });

  test('links: start links through get_current, later ones as deep-link events without showing the window', async () => {
    const start = 'orvane://oauth/google-calendar?oauth=connected';
    await withHost({ args: [start] }, async ({ session }) => {
      assert.deepEqual(await invoke(session, 'plugin:deep-link|get_current'), [start]);
      await h.listenInPage(session, 'deep-link://new-url');
      await h.pressKeys('ctrl+w');
      await h.waitFor('the window to hide', async () => (await h.mainWindowId()) === null, 5000);

      const later = 'orvane://oauth/wispr-flow?plugin_error=denied';
      const second = await h.launchPlain([later]);
      assert.equal(second.code, 0, second.output);
      const got = await h.waitFor('the link event', async () => {
        const events = await h.seen(session, 'deep-link://new-url');
        return events.length ? events : null;
      });
      assert.deepEqual(got, [[later]]);
      assert.equal(await h.mainWindowId(), null, 'a link alone does not show the window');
      assert.deepEqual(await invoke(session, 'plugin:deep-link|get_current'), [start]);
    });
  });

  test('a later start given anything but a link shows the hidden window', async () => {
    await withHost({}, async ({ session }) => {
      await h.listenInPage(session, 'deep-link://new-url');
      await h.pressKeys('ctrl+w');
      await h.waitFor('the window to hide', async () => (await h.mainWindowId()) === null, 5000);
      const second = await h.launchPlain(['notes.txt']);
      assert.equal(second.code, 0, second.output);
      await h.waitFor('the window to come back', () => h.mainWindowId(), 5000);
      assert.deepEqual(await h.seen(session, 'deep-link://new-url'), []);
    });
  });

  test('the desktop entry makes orvane: links opened anywhere reach the running program', async () => {
    const { mkdir, writeFile } = await import('node:fs/promises');
    // The entry the build configured, beside the program.
    const entry = (await readFile(`${dirname(h.hostBinary)}/orvane.desktop`, 'utf8')).replace(
      /^Exec=orvane /m,
      `Exec=${h.hostBinary} `,
    );
    assert.match(entry, /^MimeType=x-scheme-handler\/orvane;$/m);
    assert.match(entry, new RegExp(`^X-Orvane-Version=${version.replaceAll('.', '\\.')}$`, 'm'));
    const applications = `${process.env.XDG_DATA_HOME}/applications`;
    await mkdir(applications, { recursive: true });
    await writeFile(`${applications}/${h.identifier}.desktop`, entry);
    await h.run('gio', ['mime', 'x-scheme-handler/orvane', `${h.identifier}.desktop`]);

    await withHost({}, async ({ session }) => {
      await h.listenInPage(session, 'deep-link://new-url');
      const link = 'orvane://oauth/google-calendar?oauth=connected&state=abc';
      await h.run('gio', ['open', link]);
      const got = await h.waitFor('the link event', async () => {
        const events = await h.seen(session, 'deep-link://new-url');
        return events.length ? events : null;
      });
      assert.deepEqual(got, [[link]]);
    });
  });

  test('Quit ends the process; the next start restores size and position', async () => {
    await withHost({}, async ({ session, pid }) => {
      await session.setWindowRect({ x: 120, y: 90, width: 1000, height: 700 });
      await h.waitFor('the state file', async () => {
        const state = (await h.readWindowState())?.main;
        return state && state.width === 1000 && state.height === 700 && state.x === 120 && state.y === 90;
      }, 5000);
      await h.pressKeys('ctrl+q');
      await h.waitFor('the host to exit', () => !h.alive(pid), 5000);
    });
    await withHost({ keepWindowState: true }, async ({ session }) => {
      await h.waitFor('the restored window', () => h.mainWindowId());
      const rect = await session.windowRect();
      assert.deepEqual(rect, { x: 120, y: 90, width: 1000, height: 700 });
    });
  });

  test('a size and place changed just before hiding are remembered when quitting hidden', async () => {
    await withHost({}, async ({ session, pid }) => {
      await session.setWindowRect({ x: 200, y: 150, width: 900, height: 650 });
      await h.pressKeys('ctrl+w');
      await h.waitFor('the window to hide', async () => (await h.mainWindowId()) === null, 5000);
      await h.activateStandardItem('quit');
      await h.waitFor('the host to exit', () => !h.alive(pid), 5000);
    });
    await withHost({ keepWindowState: true }, async ({ session }) => {
      await h.waitFor('the restored window', () => h.mainWindowId());
      assert.deepEqual(await session.windowRect(), { x: 200, y: 150, width: 900, height: 650 });
    });
  });

  test('the page can restart the program', async () => {
    await withHost({}, async ({ session, pid }) => {
      const cmdline = async () => (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).split('\0');
      assert.ok((await cmdline()).includes('--automation'));
      assert.equal(await invoke(session, 'plugin:process|restart'), null);
      // The same process starts over as a normal start of the program, window and all.
      await h.waitFor('the restarted program', async () => !(await cmdline()).includes('--automation'), 10000);
      await h.waitFor('its window', () => h.mainWindowId(), 10000);
      assert.ok(h.alive(pid));
    });
  });

  test('a remembered position off every monitor is not used', async () => {
    const { writeFile, mkdir } = await import('node:fs/promises');
    await mkdir(h.configDir(), { recursive: true });
    await writeFile(
      `${h.configDir()}/window-state.json`,
      JSON.stringify({ main: { width: 1100, height: 720, x: 5000, y: 4000, maximized: false, fullscreen: false } }),
    );
    await withHost({ keepWindowState: true }, async ({ session }) => {
      const rect = await session.windowRect();
      assert.deepEqual([rect.width, rect.height], [1100, 720]);
      assert.ok(rect.x < 1920 && rect.y < 1080, JSON.stringify(rect));
    });
  });
});

describe('the whole desktop path', () => {
  const sessionItem = ['service', `${h.identifier}.session`, 'account', 'http://127.0.0.1:4871/'];
  const signedIn = async (session) => {
    let page = '';
    try {
      // On a wide window the navigation tree opens when the pointer rests on its launcher.
      await h.waitFor('the app shell', () => session.find('.nav-launcher-button'), 20000);
      await session.hover('.nav-launcher-button');
      await h.waitFor('the app shell with its navigation counts', async () => {
        const state = await session.execute(
          `return { counts: document.querySelectorAll('.nav-count').length, signIn: !!document.querySelector('${emailField}'), text: document.body.innerText };`,
        );
        page = state.text;
        return state.counts > 0 && !state.signIn;
      }, 20000);
    } catch (error) {
      throw new Error(`${error.message}; the page shows: ${page.slice(0, 600)}`);
    }
  };
  const storedCookies = async () => {
    const text = await h.lookupSecret(sessionItem);
    return text === null ? null : { text, cookies: JSON.parse(text) };
  };

  async function withSignedInHost(body) {
    const host = await h.launchHost();
    try {
      await h.waitForApp(host.session);
      await signedIn(host.session);
      return await body(host);
    } finally {
      await host.stop();
    }
  }

  test('sign in through the page, stay signed in across a restart, sign out', async () => {
    await h.clearSecret(sessionItem);
    try {
      await withHost({}, async ({ session, pid }) => {
        // Nothing is written before the service sets a cookie.
        assert.equal(await h.lookupSecret(sessionItem), null);
        await session.type('#login-email', 'desk@example.com');
        await session.click('button[type="submit"]');
        const code = (await session.text('.auth-local-code')).trim();
        assert.match(code, /^\d{6}$/);
        await session.type('#login-code', code);
        await session.click('button[type="submit"]');
        await signedIn(session);

        // The session lives in the host's jar and the keyring, never in the webview, and the
        // page itself loaded nothing from the service: every call went through api_request.
        assert.equal(await session.execute('return document.cookie;'), '');
        const direct = await session.execute(
          'return performance.getEntriesByType("resource").map((e) => e.name).filter((n) => !n.startsWith(location.origin));',
        );
        assert.deepEqual(direct, []);
        const stored = await storedCookies();
        assert.ok(stored, 'the keyring holds the session item');
        assert.ok(stored.text.endsWith('\n'));
        const record = stored.cookies.find((c) => c.raw_cookie.startsWith('orvane_session='));
        assert.ok(record, stored.text);
        assert.deepEqual(record.domain, { HostOnly: '127.0.0.1' });
        assert.deepEqual(record.path, ['/', true]);
        assert.match(record.expires.AtUtc, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);

        await h.pressKeys('ctrl+q');
        await h.waitFor('the host to exit', () => !h.alive(pid), 5000);
      });

      // A new process reads the session back from the keyring.
      await withSignedInHost(async ({ session }) => {
        const logout = await session.find("//button[normalize-space(.)='logout']", 'xpath');
        assert.ok(logout, 'the sign-out button');
        await session.command('POST', `/element/${logout}/click`, {});
        await h.waitFor('the sign-in page', () => session.execute(`return !!document.querySelector('${emailField}');`));
        const after = await h.waitFor('the keyring write', async () => {
          const now = await storedCookies();
          return now && !now.cookies.some((c) => c.raw_cookie.startsWith('orvane_session=')) ? now : null;
        }, 5000);
        assert.equal(after.text, '[]\n');
      });
    } finally {
      await h.clearSecret(sessionItem);
    }
  });

  test('a list page and the menu\'s Search work through the proxy', async () => {
    await h.clearSecret(sessionItem);
    try {
      await withHost({}, async ({ session }) => {
        await session.type('#login-email', 'lists@example.com');
        await session.click('button[type="submit"]');
        const code = (await session.text('.auth-local-code')).trim();
        await session.type('#login-code', code);
        await session.click('button[type="submit"]');
        await signedIn(session);

        const title = `Renew the passport ${Date.now()}`;
        const clickButton = async (text) => {
          const button = await h.waitFor(`the button "${text}"`, () =>
            session.find(`//button[starts-with(normalize-space(.), '${text}')]`, 'xpath'),
          );
          await session.command('POST', `/element/${button}/click`, {});
        };
        await session.execute("location.hash = '#/next';");
        await clickButton('New next action');
        await h.waitFor('the create dialog', () => session.find('[role="dialog"] input'));
        await session.type('[role="dialog"] input', title);
        await clickButton('Create action');
        await h.waitFor('the new row on /next', () =>
          session.execute(
            'return [...document.querySelectorAll("#main article.item-row")].some((r) => r.innerText.includes(arguments[0]));',
            title,
          ),
        );

        await h.activateMenuItem('search');
        await h.waitFor('the search palette', () => session.find('.palette-input'));
        await session.type('.palette-input', 'passport');
        await h.waitFor('the item among the results', () =>
          session.execute('return [...document.querySelectorAll(".palette-result")].some((r) => r.innerText.includes(arguments[0]));', title),
        );
        // Everything the page read came through api_request, nothing straight from the service.
        const direct = await session.execute(
          'return performance.getEntriesByType("resource").map((e) => e.name).filter((n) => !n.startsWith(location.origin));',
        );
        assert.deepEqual(direct, []);
      });
    } finally {
      await h.clearSecret(sessionItem);
    }
  });

  test("the menu's Quick Capture focuses the capture bar and the capture lands through the proxy", async () => {
    await h.clearSecret(sessionItem);
    try {
      await withHost({}, async ({ session }) => {
        await session.type('#login-email', 'capture@example.com');
        await session.click('button[type="submit"]');
        const code = (await session.text('.auth-local-code')).trim();
        await session.type('#login-code', code);
        await session.click('button[type="submit"]');
        await signedIn(session);

        await session.execute("location.hash = '#/inbox';");
        await h.waitFor('the empty Inbox', () =>
          session.execute('return document.body.innerText.includes("Nothing in the Inbox.");'),
        );
        await session.execute('document.activeElement?.blur();');
        await h.activateMenuItem('capture');
        await h.waitFor('the capture box to take the focus', () =>
          session.execute("return document.activeElement?.classList.contains('capture-input');"),
        );

        const text = `Book the boiler service ${Date.now()}`;
        // Typed as keys into the focused box, then Enter submits.
        await session.type('.capture-input', `${text}\uE007`);
        await h.waitFor('the toast', () =>
          session.execute('return [...document.querySelectorAll(".toast")].some((t) => t.innerText === "Captured.");'),
        );
        assert.equal(await session.execute("return document.querySelector('.capture-input').value;"), '');
        // The Inbox reads again and lists it, every call through api_request.
        await h.waitFor('the capture in the Inbox', () =>
          session.execute(
            'return [...document.querySelectorAll("#main .capture-card")].some((c) => c.innerText.includes(arguments[0]));',
            'boiler service',
          ),
        );
        const direct = await session.execute(
          'return performance.getEntriesByType("resource").map((e) => e.name).filter((n) => !n.startsWith(location.origin));',
        );
        assert.deepEqual(direct, []);
      });
    } finally {
      await h.clearSecret(sessionItem);
    }
  });

  test('save_text from the page writes numbered files into the XDG Downloads folder', async () => {
    const { readFile: read, readdir, rm, writeFile } = await import('node:fs/promises');
    // The folder comes from the user's XDG settings, and is created when missing.
    const folder = `${process.env.HOME}/Saved exports`;
    const dirsFile = `${process.env.XDG_CONFIG_HOME}/user-dirs.dirs`;
    await rm(folder, { recursive: true, force: true });
    await writeFile(dirsFile, 'XDG_DOWNLOAD_DIR="$HOME/Saved exports"\n');
    try {
      await withHost({}, async ({ session }) => {
        const names = [];
        for (const text of ['{"n":1}', '{"n":2}', '']) {
          names.push(await invoke(session, 'save_text', { text, filename: 'orvane-export.json' }));
        }
        assert.deepEqual(names, ['orvane-export.json', 'orvane-export (1).json', 'orvane-export (2).json']);
        assert.deepEqual((await readdir(folder)).sort(), [...names].sort());
        assert.equal(await read(`${folder}/orvane-export (1).json`, 'utf8'), '{"n":2}');
        assert.equal(await read(`${folder}/orvane-export (2).json`, 'utf8'), '');

        for (const [filename, message] of [
          ['../escape.json', 'Invalid file.'],
          ['notes.txt', 'Não foi possível salvar o arquivo em Downloads.'],
        ]) {
          assert.deepEqual(await invokeError(session, 'save_text', { text: 'x', filename }), { rejected: message });
        }
        assert.equal((await readdir(folder)).length, 3);
      });
    } finally {
      await rm(dirsFile, { force: true });
      await rm(folder, { recursive: true, force: true });
    }
  });
});
