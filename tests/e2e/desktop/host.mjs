// Drives the real desktop host (build/host/orvane-e2e) through Debian's WebKitWebDriver,
// with a small W3C WebDriver client over fetch. Needs a display and a D-Bus session
// (scripts/with-session provides both).
import { execFile, spawn } from 'node:child_process';
import { readFile, readdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { freePort, repoRoot } from '../lib/service.mjs';

// ORVANE_E2E_HOST points the suite at another build folder's program.
export const hostBinary = process.env.ORVANE_E2E_HOST ?? join(repoRoot, 'build/host/orvane-e2e');
export const identifier = 'app.orvane.OrvaneE2e';
export const appOrigin = 'app://localhost';

export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, check, timeoutMs = 15000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

/** Pids of every process descending from `pid` (Linux /proc). */
export async function descendants(pid) {
  const out = [];
  const walk = async (p) => {
    let tasks = [];
    try {
      tasks = await readdir(`/proc/${p}/task`);
    } catch {
      return;
    }
    for (const t of tasks) {
      let text = '';
      try {
        text = await readFile(`/proc/${p}/task/${t}/children`, 'utf8');
      } catch {
        continue;
      }
      for (const child of text.split(' ').filter(Boolean).map(Number)) {
        out.push(child);
        await walk(child);
      }
    }
  };
  await walk(pid);
  return out;
}

export async function processName(pid) {
  try {
    return (await readFile(`/proc/${pid}/comm`, 'utf8')).trim();
  } catch {
    return null;
  }
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

class WebDriverError extends Error {}

export class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  async command(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new WebDriverError(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` as the body of an async function; its result is the answer. */
  evaluate(script, ...args) {
    return this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
      args,
    }).then((answer) => {
      if (!answer.ok) throw new Error(answer.error);
      return answer.value;
    });
  }

  url() {
    return this.command('GET', '/url');
  }
  windowRect() {
    return this.command('GET', '/window/rect');
  }
  setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }
  title() {
    return this.command('GET', '/title');
  }
  /** The first element matching `selector` (WebDriver element reference), or null. */
  async find(selector, using = 'css selector') {
    try {
      const found = await this.command('POST', '/element', { using, value: selector });
      return Object.values(found)[0];
    } catch (error) {
      if (/no such element/.test(error.message)) return null;
      throw error;
    }
  }
  /** Types into an element through the driver's real key events. */
  async type(css, text) {
    const element = await waitFor(css, () => this.find(css));
    await this.command('POST', `/element/${element}/value`, { text });
  }
  async click(css) {
    const element = await waitFor(css, () => this.find(css));
    await this.command('POST', `/element/${element}/click`, {});
  }
  /** Moves the pointer over an element (hover), the way a user's mouse does. */
  async hover(css) {
    const element = await waitFor(css, () => this.find(css));
    await this.command('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: { 'element-6066-11e4-a52e-4f735466cecf': element }, x: 0, y: 0 }],
      }],
    });
  }
  async text(css) {
    const element = await waitFor(css, () => this.find(css));
    return this.command('GET', `/element/${element}/text`);
  }
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
    } catch {
      // the driver may already be gone
    }
  }
}

/**
 * Starts WebKitWebDriver and a session running the host; `host.pid` is the program's pid.
 * `binary` runs another copy of the program (the updater test installs over its own copy).
 */
export async function launchHost({ args = [], env = {}, keepWindowState = false, binary = hostBinary } = {}) {
  if (!keepWindowState) await rm(join(configDir(), 'window-state.json'), { force: true });
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  const log = [];
  driver.stdout.on('data', (d) => log.push(String(d)));
  driver.stderr.on('data', (d) => log.push(String(d)));
  const driverExited = new Promise((r) => driver.once('exit', r));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 10000, 50);
    const res = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
        },
      }),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`new session failed: ${JSON.stringify(json)}\n${log.join('')}`);
    const session = new Session(base, json.value.sessionId, driver);
    const pid = await waitFor('the host process', async () => {
      for (const p of await descendants(driver.pid)) if ((await processName(p))?.startsWith('orvane-e2e')) return p;
      return null;
    });
    return {
      session,
      pid,
      log,
      async stop() {
        await session.close();
        driver.kill('SIGTERM');
        await driverExited;
        if (alive(pid)) {
          process.kill(pid, 'SIGTERM');
          await waitFor('the host to exit', () => !alive(pid), 10000).catch(() => process.kill(pid, 'SIGKILL'));
        }
      },
    };
  } catch (error) {
    driver.kill('SIGKILL');
    throw error;
  }
}

/** Waits until the page from the application's origin has the bridge and a rendered root. */
export async function waitForApp(session) {
  return waitFor('the embedded client', async () => {
    const state = await session.execute(
      `return { href: location.href, bridge: typeof window.__ORVANE_BRIDGE__, root: document.getElementById('root')?.childElementCount ?? 0 };`,
    );
    return state.href.startsWith(`${appOrigin}/`) && state.bridge === 'object' && state.root > 0 ? state : null;
  }, 20000);
}

/** Subscribes to a host event through the bridge; events land in window.__seen[event]. */
export async function listenInPage(session, event) {
  await session.evaluate(
    `window.__seen = window.__seen || {};
     window.__seen[args[0]] = [];
     await window.__ORVANE_BRIDGE__.listen(args[0], (payload) => window.__seen[args[0]].push(payload));
     return true;`,
    event,
  );
}

export async function seen(session, event) {
  return session.execute(`return (window.__seen && window.__seen[arguments[0]]) || [];`, event);
}

/** X11 helpers (xdotool); the host's window is the one titled "Orvane". */
export async function xdo(...args) {
  const { stdout } = await run('xdotool', args);
  return stdout.trim();
}

export async function mainWindowId({ visibleOnly = true } = {}) {
  const args = ['search'];
  if (visibleOnly) args.push('--onlyvisible');
  args.push('--name', '^Orvane$');
  try {
    const ids = (await xdo(...args)).split('\n').filter(Boolean);
    return ids[0] ?? null;
  } catch {
    return null; // xdotool exits 1 when nothing matches
  }
}

export async function pressKeys(keys) {
  const id = await waitFor('the Orvane window', () => mainWindowId());
  await xdo('windowfocus', '--sync', id);
  await xdo('key', '--clearmodifiers', keys);
}

/** Starts the program directly (no driver), as a user would: a second launch, a link. */
export async function launchPlain(args = [], env = {}) {
  const child = spawn(hostBinary, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const output = [];
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const code = await new Promise((r) => child.once('exit', (c, s) => r(c ?? s)));
  return { code, output: output.join('') };
}

export function configDir() {
  return join(process.env.XDG_CONFIG_HOME ?? join(process.env.HOME, '.config'), identifier);
}

export async function readWindowState() {
  try {
    return JSON.parse(await readFile(join(configDir(), 'window-state.json'), 'utf8'));
  } catch {
    return null;
  }
}

/** The menu bar as the application exports it on D-Bus: [{id, label}] of every level. */
export async function menuLabels() {
  const path = `/${identifier.replaceAll('.', '/')}/menus/menubar`;
  const groups = Array.from({ length: 16 }, (_, i) => i).join(',');
  const { stdout } = await run('gdbus', [
    'call', '--session', '--dest', identifier, '--object-path', path, '--method', 'org.gtk.Menus.Start', `[${groups}]`,
  ]);
  const items = [];
  for (const dict of stdout.match(/\{[^{}]*\}/g) ?? []) {
    const label = /'label': <'((?:[^'\\]|\\.)*)'>/.exec(dict)?.[1];
    if (label === undefined) continue;
    const id = /'orvane-id': <'((?:[^'\\]|\\.)*)'>/.exec(dict)?.[1] ?? null;
    items.push({ id, label });
  }
  return items;
}

/** Activates a menu item's action the way the menu does (through the exported actions). */
export async function activateMenuItem(id) {
  const path = `/${identifier.replaceAll('.', '/')}`;
  await run('gdbus', [
    'call', '--session', '--dest', identifier, '--object-path', path, '--method', 'org.gtk.Actions.Activate',
    'menu', `[<'${id}'>]`, '{}',
  ]);
}

export async function activateStandardItem(name) {
  const path = `/${identifier.replaceAll('.', '/')}`;
  await run('gdbus', [
    'call', '--session', '--dest', identifier, '--object-path', path, '--method', 'org.gtk.Actions.Activate',
    'standard', `[<'${name}'>]`, '{}',
  ]);
}

/** Writes a keyring item through secret-tool (the real Secret Service of the session). */
export async function storeSecret(attributes, secret) {
  await new Promise((ok, fail) => {
    const child = spawn('secret-tool', ['store', '--label', 'orvane test', ...attributes], { stdio: ['pipe', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) => (code === 0 ? ok() : fail(new Error(`secret-tool store: ${code} ${err}`))));
    child.stdin.end(secret);
  });
}

/** The keyring item's text through secret-tool, or null when there is none. */
export async function lookupSecret(attributes) {
  try {
    const { stdout } = await run('secret-tool', ['lookup', ...attributes]);
    return stdout;
  } catch {
    return null; // secret-tool exits 1 when nothing matches
  }
}

export async function clearSecret(attributes) {
  await run('secret-tool', ['clear', ...attributes]).catch(() => {});
}

/**
 * The accessible names in the program's top-level window titled `title` (a dialog's texts),
 * read over AT-SPI; the program must run with its accessibility bridge on (NO_AT_BRIDGE=0).
 * Null when no such window is there.
 */
export async function accessibleNames(title) {
  const bus = await run('gdbus', [
    'call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress',
  ]);
  const address = /'([^']+)'/.exec(bus.stdout)[1];
  const call = async (node, ...method) =>
    (await run('gdbus', ['call', '--address', address, '--dest', node.dest, '--object-path', node.path, '--method', ...method])).stdout;
  const children = async (node) =>
    [...(await call(node, 'org.a11y.atspi.Accessible.GetChildren')).matchAll(/\('([^']+)', (?:objectpath )?'([^']+)'\)/g)]
      .map((m) => ({ dest: m[1], path: m[2] }));
  const name = async (node) =>
    /<'((?:[^'\\]|\\.)*)'>/.exec(await call(node, 'org.freedesktop.DBus.Properties.Get', 'org.a11y.atspi.Accessible', 'Name'))?.[1] ?? '';
  for (const app of await children({ dest: 'org.a11y.atspi.Registry', path: '/org/a11y/atspi/accessible/root' })) {
    for (const window of await children(app).catch(() => [])) {
      if ((await name(window)) !== title) continue;
      const names = [];
      for (const queue = [window]; queue.length; ) {
        const node = queue.shift();
        names.push(await name(node));
        queue.push(...(await children(node)));
      }
      return names;
    }
  }
  return null;
}
