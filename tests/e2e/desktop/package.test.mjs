// The .deb of `make dist`, installed into a temporary root: the installed program starts and
// shows its window, and once the desktop database is updated (what the package's postinst does)
// the desktop names its entry as the handler of orvane: links.
// Run inside scripts/with-session (display, D-Bus session, throwaway HOME).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { repoRoot } from '../lib/service.mjs';
import * as h from './host.mjs';

const build = dirname(dirname(h.hostBinary));
const entryName = 'app.orvane.Orvane.desktop';
let work;
let root;

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'orvane-package-'));
  await h.run(join(repoRoot, 'packaging/make-dist'), ['--no-build', '--build', build, '--out', join(work, 'dist')], {
    maxBuffer: 1 << 20,
  });
  const debs = (await readdir(join(work, 'dist'))).filter((f) => f.endsWith('.deb'));
  assert.equal(debs.length, 1, JSON.stringify(debs));
  root = join(work, 'root');
  await h.run('dpkg-deb', ['-x', join(work, 'dist', debs[0]), root]);
});
after(async () => {
  if (work) await rm(work, { recursive: true, force: true });
});

test('the installed program starts and shows its window', async () => {
  const program = join(root, 'usr/bin/orvane');
  assert.ok(((await stat(program)).mode & 0o111) !== 0, 'the program is executable');
  assert.equal(await h.mainWindowId(), null, 'no Orvane window before the start');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'pipe'] });
  const output = [];
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const exited = new Promise((r) => child.once('exit', (code, signal) => r(code ?? signal)));
  try {
    const id = await h.waitFor('the installed program\'s window', async () => {
      if (child.exitCode !== null) throw new Error(`exited with ${child.exitCode}: ${output.join('')}`);
      return h.mainWindowId();
    }, 20000);
    assert.equal(await h.xdo('getwindowname', id), 'Orvane');
    const geometry = await h.xdo('getwindowgeometry', id);
    assert.match(geometry, /Geometry: 1280x\d+/);
    // It is the installed file that runs, not a program of the build folder.
    assert.equal(await h.processName(child.pid), 'orvane');
    assert.equal((await readFile(`/proc/${child.pid}/cmdline`, 'utf8')).split('\0')[0], program);
  } finally {
    child.kill('SIGTERM');
    assert.equal(await exited, 0, output.join(''));
  }
});

test('after registration xdg-mime names the package\'s entry for orvane: links', async () => {
  const applications = join(root, 'usr/share/applications');
  const entry = await readFile(join(applications, entryName), 'utf8');
  assert.match(entry, /^MimeType=x-scheme-handler\/orvane;$/m);
  const env = {
    PATH: process.env.PATH,
    HOME: join(work, 'home'),
    XDG_DATA_HOME: join(work, 'home/share'),
    XDG_CONFIG_HOME: join(work, 'home/config'),
    XDG_CONFIG_DIRS: join(work, 'none'),
    XDG_DATA_DIRS: join(root, 'usr/share'),
  };
  const query = async () =>
    (await h.run('xdg-mime', ['query', 'default', 'x-scheme-handler/orvane'], { env })).stdout.trim();
  await h.run('update-desktop-database', ['-q', applications]);
  assert.equal(await query(), entryName);
});
