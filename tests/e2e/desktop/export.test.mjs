// Exports on the desktop: the navigation tree's export buttons read the file through the
// host and save it into the XDG Downloads folder with save_text's numbering.
// Run inside scripts/with-session (display, D-Bus session, keyring).
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { signIn, startService } from '../lib/service.mjs';
import * as h from './host.mjs';

// The e2e program is built to talk to this port.
const PORT = 4871;
const EMAIL = 'exports@example.com';
const sessionItem = ['service', `${h.identifier}.session`, 'account', `http://127.0.0.1:${PORT}/`];

let service;
before(async () => {
  service = await startService({ port: PORT });
});
after(async () => {
  await service?.stop();
});

async function signInThroughHost(session) {
  await h.waitFor('the sign-in page', () => session.find('#login-email'), 20000);
  await session.type('#login-email', EMAIL);
  await session.click('button[type="submit"]');
  const code = (await session.text('.auth-local-code')).trim();
  await session.type('#login-code', code);
  await session.click('button[type="submit"]');
  await h.waitFor('the app shell', () => session.find('.nav-launcher-button'), 20000);
}

// The tree opens while the pointer rests on its launcher; on the desktop its export entries are buttons.
async function pressTreeExport(session, label) {
  await session.hover('.nav-launcher-button');
  const xpath = `//nav[contains(@class,'nav-tree')]//button[normalize-space()='${label}']`;
  const button = await h.waitFor(`the tree's ${label} button`, () => session.find(xpath, 'xpath'));
  await session.command('POST', `/element/${button}/click`, {});
}

const toasts = (session) =>
  session.execute('return Array.from(document.querySelectorAll(".toast")).map((t) => t.textContent);');

describe('exports on the desktop', () => {
  const downloads = () => join(process.env.HOME, 'Downloads');
  const dirsFile = () => join(process.env.XDG_CONFIG_HOME, 'user-dirs.dirs');

  before(async () => {
    await rm(downloads(), { recursive: true, force: true });
    await mkdir(process.env.XDG_CONFIG_HOME, { recursive: true });
    await writeFile(dirsFile(), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    await h.clearSecret(sessionItem);
  });
  after(async () => {
    await rm(dirsFile(), { force: true });
    await rm(downloads(), { recursive: true, force: true });
    await h.clearSecret(sessionItem);
  });

  test('JSON and Markdown exports land in Downloads, a second JSON export numbered', async () => {
    // The account's records, made from outside the page.
    const { cookie, me } = await signIn(service.origin, EMAIL);
    for (const title of ['Renew the passport', 'Book the dentist']) {
      const created = await fetch(`${service.origin}/api/items`, {
        method: 'POST',
        headers: { Cookie: cookie, 'Content-Type': 'application/json', 'X-Orvane-Account': me.account.id },
        body: JSON.stringify({ type: 'action', title }),
      });
      assert.ok(created.ok, `create ${title}: ${created.status}`);
    }

    const host = await h.launchHost();
    try {
      const { session } = host;
      await h.waitForApp(session);
      await signInThroughHost(session);

      await pressTreeExport(session, 'json');
      const [first] = await h
        .waitFor('the first export', async () => {
          const names = await readdir(downloads()).catch(() => []);
          return names.length === 1 ? names : null;
        })
        .catch(async (error) => {
          throw new Error(`${error.message}; toasts: ${JSON.stringify(await toasts(session))}`);
        });
      assert.match(first, /^orvane-export-\d{4}-\d{2}-\d{2}\.json$/);
      const base = first.slice(0, -'.json'.length);
      await h.waitFor('the saved toast', async () => (await toasts(session)).includes(`Saved in Downloads: ${first}`));

      await pressTreeExport(session, 'json');
      await pressTreeExport(session, 'markdown');
      const names = await h.waitFor('three exports', async () => {
        const list = (await readdir(downloads())).sort();
        return list.length === 3 ? list : null;
      });
      assert.deepEqual(names, [`${base} (1).json`, `${base}.json`, `${base}.md`].sort());
      await h.waitFor('the numbered toast', async () =>
        (await toasts(session)).includes(`Saved in Downloads: ${base} (1).json`),
      );

      const exported = JSON.parse(await readFile(join(downloads(), first), 'utf8'));
      const again = JSON.parse(await readFile(join(downloads(), `${base} (1).json`), 'utf8'));
      const titles = (document) => document.items.map((item) => item.title).sort();
      assert.deepEqual(titles(exported), ['Book the dentist', 'Renew the passport']);
      assert.deepEqual(titles(again), titles(exported));
      const markdown = await readFile(join(downloads(), `${base}.md`), 'utf8');
      assert.match(markdown, /^# /);
      assert.ok(markdown.includes('Renew the passport'));
    } finally {
      await host.stop();
    }
  });
});
