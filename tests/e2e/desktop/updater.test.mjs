// The updater end to end: a copy of the real program (the end-to-end build, which trusts only
// the test key pair and the certificate its build folder made) checks a loopback https update
// server from the menu, downloads and installs the next release with progress, restarts into it
// and stays signed in; forged updates end in the error card with the program untouched.
// Run inside scripts/with-session. One host at a time: the program is a single instance.
import assert from 'node:assert/strict';
import { chmod, copyFile, mkdtemp, readFile, readlink, rm, stat, writeFile } from 'node:fs/promises';
import { createServer as createHttpServer, request as httpRequest } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { repoRoot, startService } from '../lib/service.mjs';
import * as h from './host.mjs';

const buildHost = dirname(h.hostBinary);
// Made by the build (host/tools/make-e2e-update-keys.sh) for this build folder only.
const keys = process.env.ORVANE_E2E_UPDATES ?? join(buildHost, 'e2e-updates');
const nextBinary = join(buildHost, 'orvane-e2e-next');
const updatePort = Number(process.env.ORVANE_E2E_UPDATE_PORT ?? 4873);
const updateOrigin = `https://127.0.0.1:${updatePort}`;
const platform = { x64: 'linux-x86_64', arm64: 'linux-aarch64' }[process.arch] ?? `linux-${process.arch}`;

const version = (await readFile(`${repoRoot}/VERSION`, 'utf8')).trim();
const bump = (v, by) => v.replace(/(\d+)$/, (n) => String(Number(n) + by));
const nextVersion = bump(version, 1);
const olderVersion = version.replace(/(\d+)$/, (n) => String(Math.max(0, Number(n) - 1)));

// --- signing, as `make dist` does: minisign with the version in the trusted comment ---------
async function sign(bytes, trustedComment) {
  const dir = await mkdtemp(join(tmpdir(), 'orvane-sign-'));
  try {
    await writeFile(join(dir, 'package'), bytes);
    const args = ['-S', '-s', join(keys, 'update.key'), '-m', join(dir, 'package'), '-x', join(dir, 'package.minisig')];
    if (trustedComment !== undefined) args.push('-t', trustedComment);
    await h.run('minisign', args);
    return (await readFile(join(dir, 'package.minisig'))).toString('base64');
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

async function selfSigned() {
  const dir = await mkdtemp(join(tmpdir(), 'orvane-cert-'));
  try {
    await h.run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
      '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')]);
    return { key: await readFile(join(dir, 'key.pem')), cert: await readFile(join(dir, 'cert.pem')) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// --- the loopback update server ------------------------------------------------------------
// `routes` maps a path to an answer: {json}, {body, slow}, or {redirect}. Every hit is recorded.
const update = { routes: new Map(), hits: [] };
let updateServer;
let tls; // the certificate the end-to-end build trusts
let plainServer; // a plain-http server the "http manifest" case redirects to
const plainHits = [];

function serve(req, res) {
  update.hits.push(req.url);
  const answer = update.routes.get(req.url);
  if (!answer) {
    res.writeHead(404).end();
    return;
  }
  if (answer.redirect) {
    res.writeHead(302, { Location: answer.redirect }).end();
    return;
  }
  if (answer.json) {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer.json));
    return;
  }
  // Packages go out in slices with pauses, so the page sees the download progress.
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': answer.body.length });
  const slices = 20;
  const size = Math.ceil(answer.body.length / slices);
  let offset = 0;
  const next = () => {
    if (offset >= answer.body.length) return res.end();
    res.write(answer.body.subarray(offset, offset + size));
    offset += size;
    setTimeout(next, 60);
  };
  next();
}

function offer({ manifestVersion, bytes, signature, url = `${updateOrigin}/packages/orvane-${manifestVersion}` }) {
  update.routes.clear();
  const entry = { url };
  if (signature !== undefined) entry.signature = signature;
  update.routes.set('/updates/stable.json', {
    json: {
      version: manifestVersion,
      notes: `What is new in ${manifestVersion}\nSecond line`,
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { [platform]: entry },
    },
  });
  if (bytes) update.routes.set(new URL(url).pathname, { body: bytes });
}

// --- the installed program: a copy the update may replace ----------------------------------
async function installCopy() {
  const dir = await mkdtemp(join(tmpdir(), 'orvane-installed-'));
  const program = join(dir, 'orvane-e2e');
  await copyFile(h.hostBinary, program);
  await chmod(program, 0o755);
  return { dir, program };
}

// Runs `body` with the program started from a fresh copy; the server's hit lists start empty.
async function withInstalledCopy(body) {
  plainHits.length = 0;
  update.hits.length = 0;
  const { dir, program } = await installCopy();
  const original = await readFile(program);
  const host = await h.launchHost({ binary: program });
  try {
    await h.waitForApp(host.session);
    return await body({ host, program, original });
  } finally {
    await host.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

const sameBytes = async (a, b) => Buffer.compare(await readFile(a), await readFile(b)) === 0;
const exists = (path) => stat(path).then(() => true, () => false);

// --- the page ------------------------------------------------------------------------------
const emailField = 'input[type="email"], input[autocomplete="email"], input[name="email"]';
const sessionItem = ['service', `${h.identifier}.session`, 'account', 'http://127.0.0.1:4871/'];

const card = (session) =>
  session.execute(`
    const aside = document.querySelector('aside.update-card');
    if (!aside) return null;
    return {
      title: aside.querySelector('.update-title')?.textContent ?? '',
      alert: aside.querySelector('.update-error')?.textContent ?? null,
      text: aside.innerText,
      buttons: [...aside.querySelectorAll('button')].map((b) => b.textContent.trim()),
    };`);

async function waitForCard(session, title, timeoutMs = 20000) {
  let last = null;
  try {
    return await h.waitFor(`the update card "${title}"`, async () => {
      last = await card(session);
      return last && last.title === title ? last : null;
    }, timeoutMs);
  } catch (error) {
    throw new Error(`${error.message}; the card shows ${JSON.stringify(last)}`);
  }
}

// "Check for Updates…" from the menu. The page subscribes to menu events once its bridge module has
// loaded, a moment after it first renders, and an event sent before that reaches no one. A manual
// check always ends in a card, while the start-up check ends quietly unless it finds an update; so
// the menu is chosen again when the card is gone and stays gone.
async function checkForUpdates(session) {
  const checking = 'Checking for updates…';
  await h.waitFor('a card after "Check for Updates…"', async () => {
    await h.activateMenuItem('check-updates');
    let quiet = 0;
    while (quiet < 20) {
      const shown = await card(session);
      if (shown && shown.title !== checking) return true;
      quiet = shown ? 0 : quiet + 1;
      await new Promise((ok) => setTimeout(ok, 100));
    }
    return false;
  }, 40000, 0);
}

async function clickCardButton(session, label) {
  const button = await h.waitFor(`the "${label}" button`, () =>
    session.find(`//aside[contains(@class,'update-card')]//button[normalize-space(.)='${label}']`, 'xpath'));
  await session.command('POST', `/element/${button}/click`, {});
}

async function signIn(session) {
  await h.waitFor('the sign-in page', () => session.execute(`return !!document.querySelector('${emailField}');`), 20000);
  await session.type('#login-email', 'updates@example.com');
  await session.click('button[type="submit"]');
  const code = (await session.text('.auth-local-code')).trim();
  await session.type('#login-code', code);
  await session.click('button[type="submit"]');
  await waitForSignedIn(session);
}

async function waitForSignedIn(session) {
  await h.waitFor('the app shell, signed in', () =>
    session.execute(
      `return !!document.querySelector('.nav-launcher-button') && !document.querySelector('${emailField}');`,
    ), 20000);
}

// The program's service calls pass through a recording proxy on the port the end-to-end build
// talks to, so the test sees what the restarted program asks, and with which session.
const serviceCalls = [];
let proxy;
function forward(req, res) {
  const headers = { ...req.headers, host: `127.0.0.1:${service.port}` };
  if (headers.origin) headers.origin = service.origin;
  const upstream = httpRequest(
    { host: '127.0.0.1', port: service.port, method: req.method, path: req.url, headers },
    (answer) => {
      serviceCalls.push({
        method: req.method,
        path: req.url,
        status: answer.statusCode,
        session: /(^|;\s*)orvane_session=/.test(req.headers.cookie ?? ''),
      });
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    },
  );
  upstream.once('error', () => res.writeHead(502).end());
  req.pipe(upstream);
}

let service;
before(async () => {
  service = await startService();
  proxy = createHttpServer(forward);
  await new Promise((ok, fail) => proxy.once('error', fail).listen(4871, '127.0.0.1', ok));
  tls = { key: await readFile(join(keys, 'server.key')), cert: await readFile(join(keys, 'server.pem')) };
  updateServer = createHttpsServer(tls, serve);
  await new Promise((ok, fail) => updateServer.once('error', fail).listen(updatePort, '127.0.0.1', ok));
  plainServer = createHttpServer((req, res) => {
    plainHits.push(req.url);
    serve(req, res);
  });
  await new Promise((ok) => plainServer.listen(0, '127.0.0.1', ok));
});
after(async () => {
  updateServer?.closeAllConnections?.();
  plainServer?.closeAllConnections?.();
  proxy?.closeAllConnections?.();
  await Promise.all([updateServer, plainServer, proxy].map((s) => s && new Promise((ok) => s.close(ok))));
  await service?.stop();
});

describe('updates from the menu', () => {
  test('check, download with progress, install, restart into the new version with its window and session kept', async () => {
    const next = await readFile(nextBinary);
    offer({ manifestVersion: nextVersion, bytes: next, signature: await sign(next, `file:orvane version:${nextVersion}`) });
    const { dir, program } = await installCopy();
    const original = await readFile(program);
    await h.clearSecret(sessionItem);
    // The accessibility bridge on, so the test can read the About dialog of the restarted program.
    let host = await h.launchHost({ binary: program, env: { NO_AT_BRIDGE: '0' } });
    try {
      await h.waitForApp(host.session);
      await signIn(host.session);

      await checkForUpdates(host.session);
      const available = await waitForCard(host.session, `Orvane ${nextVersion} is available`);
      assert.match(available.text, /Update now and restart when you finish your work\./);
      assert.match(available.text, /Release notes/);
      assert.deepEqual(available.buttons, ['Update', 'Later']);

      // Record what the card shows while the package comes in.
      await host.session.execute(`
        window.__updateLog = [];
        window.__updateTimer = setInterval(() => {
          const aside = document.querySelector('aside.update-card');
          const bar = aside?.querySelector('progress.update-progress');
          window.__updateLog.push({ title: aside?.querySelector('.update-title')?.textContent ?? null,
                                    progress: bar && bar.hasAttribute('value') ? bar.value : null });
        }, 15);`);
      await clickCardButton(host.session, 'Update');
      const ready = await waitForCard(host.session, 'Update installed', 60000);
      const log = await host.session.execute('clearInterval(window.__updateTimer); return window.__updateLog;');
      assert.match(ready.text, new RegExp(`Restart Orvane to use version ${nextVersion.replaceAll('.', '\\.')}\\.`));
      assert.deepEqual(ready.buttons, ['Restart now', 'Later']);

      const downloading = log.filter((e) => e.title === 'Downloading update…');
      const values = downloading.map((e) => e.progress).filter((v) => v !== null);
      assert.ok(values.some((v) => v > 0 && v < 100), `progress seen: ${JSON.stringify(values)}`);
      assert.deepEqual(values, [...values].sort((a, b) => a - b), 'progress only grows');
      assert.ok(update.hits.includes(`/packages/orvane-${nextVersion}`));

      // Installed in place; the running release kept beside it until the new one has started.
      assert.ok(await sameBytes(program, nextBinary), 'the program file is the new release');
      assert.ok(Buffer.compare(await readFile(`${program}.old`), original) === 0, 'the previous program is kept');

      // A size and place of the user's own, to find again after the restart.
      const placed = { x: 120, y: 90, width: 1000, height: 700 };
      await host.session.setWindowRect(placed);
      await h.waitFor('the window placed', async () => {
        const r = await host.session.windowRect();
        return r.width === placed.width && r.height === placed.height;
      }, 5000);
      const beforeRestart = serviceCalls.length;
      await clickCardButton(host.session, 'Restart now');
      const pid = host.pid;
      const cmdline = async () => (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).split('\0');
      await h.waitFor('the restart', async () => !(await cmdline()).includes('--automation'), 15000);
      // The same process now runs the new file (not the replaced one), and has let go of the old.
      assert.equal(await readlink(`/proc/${pid}/exe`), program);
      const restartedWindow = await h.waitFor('its window', () => h.mainWindowId(), 15000);
      assert.match(await h.xdo('getwindowgeometry', restartedWindow), /Geometry: 1000x700/);
      await h.waitFor('the previous program removed', async () => !(await exists(`${program}.old`)), 10000);
      // The restarted program's page asks who is signed in, with the kept session, and is
      // answered as that account.
      await h.waitFor('the restarted page signed in', () =>
        serviceCalls.slice(beforeRestart).some((c) => c.path === '/api/me' && c.status === 200 && c.session), 20000);
      assert.ok(!serviceCalls.slice(beforeRestart).some((c) => c.status === 401), JSON.stringify(serviceCalls.slice(beforeRestart)));

      await h.activateStandardItem('about');
      const about = await h.waitFor('the About window', () => h.accessibleNames('About Orvane'), 10000);
      assert.ok(about.includes(nextVersion), JSON.stringify(about));
      assert.ok(!about.includes(version), JSON.stringify(about));
      await h.activateStandardItem('quit');
      await h.waitFor('the restarted program to quit', () => !h.alive(pid), 10000);
      await host.stop();

      // The installed program, started again: the new version, the session kept in the keyring.
      host = await h.launchHost({ binary: program, keepWindowState: true });
      await h.waitForApp(host.session);
      await waitForSignedIn(host.session);
      assert.deepEqual(await host.session.windowRect(), placed);
      assert.equal(
        await host.session.evaluate("return await window.__ORVANE_BRIDGE__.invoke('plugin:app|version', {});"),
        nextVersion,
      );
      await checkForUpdates(host.session);
      await waitForCard(host.session, 'You have the latest version');
    } finally {
      await host.stop();
      await h.clearSecret(sessionItem);
      await rm(dir, { recursive: true, force: true });
    }
  });
});

describe('forged updates end in the error card with the program unchanged', () => {
  const installError = 'The update was not installed. Try again; the current version remains available.';
  const checkError = 'Could not check for updates. Check your connection and try again.';
  // Each case: what the server offers, and which step the page reports as failed.
  const cases = [
    {
      name: 'tampered package',
      async serve(next) {
        const tampered = Buffer.from(next);
        tampered[tampered.length >> 1] ^= 0xff;
        offer({ manifestVersion: nextVersion, bytes: tampered, signature: await sign(next, `version:${nextVersion}`) });
      },
      error: installError,
    },
    {
      // No signature at all: refused with the manifest, before anything is downloaded.
      name: 'unsigned package',
      async serve(next) {
        offer({ manifestVersion: nextVersion, bytes: next });
      },
      error: checkError,
    },
    {
      name: 'signed for another version',
      async serve(next) {
        const other = bump(version, 2);
        offer({ manifestVersion: nextVersion, bytes: next, signature: await sign(next, `version:${other}`) });
      },
      error: installError,
    },
    {
      // An older release with its own genuine signature, offered as the new one.
      name: 'older version',
      async serve() {
        const older = await readFile(h.hostBinary);
        offer({ manifestVersion: nextVersion, bytes: older, signature: await sign(older, `version:${olderVersion}`) });
      },
      error: installError,
    },
    {
      name: 'http manifest',
      async serve(next) {
        // The https endpoint sends the client on to the same manifest over plain http.
        const plain = `http://127.0.0.1:${plainServer.address().port}/updates/plain.json`;
        offer({ manifestVersion: nextVersion, bytes: next, signature: await sign(next, `version:${nextVersion}`) });
        update.routes.set('/updates/plain.json', update.routes.get('/updates/stable.json'));
        update.routes.set('/updates/stable.json', { redirect: plain });
      },
      error: checkError,
    },
    {
      // Another self-signed certificate for the same address: not the one this build trusts.
      name: 'a server certificate the program does not trust',
      async serve(next) {
        offer({ manifestVersion: nextVersion, bytes: next, signature: await sign(next, `version:${nextVersion}`) });
        updateServer.setSecureContext(await selfSigned());
      },
      restore: () => updateServer.setSecureContext(tls),
      error: checkError,
      noRequest: true, // refused in the handshake, before any request
    },
  ];

  for (const c of cases) {
    test(c.name, async (t) => {
      if (c.restore) t.after(c.restore);
      await c.serve(await readFile(nextBinary));
      await withInstalledCopy(async ({ host, program, original }) => {
        await h.waitFor('the sign-in page', () => host.session.execute(`return !!document.querySelector('${emailField}');`), 20000);
        await checkForUpdates(host.session);
        if (c.error === installError) {
          await waitForCard(host.session, `Orvane ${nextVersion} is available`);
          await clickCardButton(host.session, 'Update');
        }
        const failed = await waitForCard(host.session, 'Could not update', 60000);
        assert.equal(failed.alert, c.error);
        assert.deepEqual(failed.buttons, ['Try again', 'Close']);
        assert.ok(Buffer.compare(await readFile(program), original) === 0, 'the program file is unchanged');
        assert.equal(await exists(`${program}.old`), false);
        assert.deepEqual(plainHits, [], 'nothing was fetched over plain http');
        if (c.error === checkError)
          assert.ok(!update.hits.some((hit) => hit.startsWith('/packages/')), JSON.stringify(update.hits));
        if (c.noRequest) assert.deepEqual(update.hits, []);
        assert.ok(h.alive(host.pid));
      });
    });
  }

  test('an older version stated as such is not offered at all', async () => {
    const older = await readFile(h.hostBinary);
    offer({ manifestVersion: olderVersion, bytes: older, signature: await sign(older, `version:${olderVersion}`) });
    await withInstalledCopy(async ({ host, program, original }) => {
      await checkForUpdates(host.session);
      await waitForCard(host.session, 'You have the latest version');
      assert.ok(!update.hits.some((hit) => hit.startsWith('/packages/')), JSON.stringify(update.hits));
      assert.ok(Buffer.compare(await readFile(program), original) === 0);
    });
  });
});
