// Starts the real Orvane service for a test: a fresh data folder, a loopback port,
// the built web client, and a clean stop (or a kill -9) at the end.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const serviceBinary = join(repoRoot, 'build/service/orvane-service');

export async function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

async function portIsFree(port) {
  return new Promise((ok) => {
    const server = createServer();
    server.once('error', () => ok(false));
    server.listen(port, '127.0.0.1', () => server.close(() => ok(true)));
  });
}

// A fixed port may still be held by another run's service; the readiness check would then
// talk to that one. Wait for the port, and fail plainly if it stays taken.
async function waitForFreePort(port, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!(await portIsFree(port))) {
    if (Date.now() > deadline) throw new Error(`port ${port} is still in use by another process`);
    await new Promise((r) => setTimeout(r, 500));
  }
}

async function waitUntilReady(origin, child, output, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`orvane-service exited with ${child.exitCode}:\n${output.join('')}`);
    try {
      const res = await fetch(`${origin}/api/auth/config`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`orvane-service did not answer at ${origin} within ${timeoutMs} ms:\n${output.join('')}`);
}

/**
 * @param {{port?: number, auth?: 'local'|'email', web?: string|null, dataDir?: string, args?: string[], env?: object}} options
 * `dataDir` reuses a folder (for restart tests); otherwise a fresh one is made and removed on stop.
 */
export async function startService(options = {}) {
  if (options.port !== undefined) await waitForFreePort(options.port, 300000);
  const port = options.port ?? (await freePort());
  const ownsData = !options.dataDir;
  const dataDir = options.dataDir ?? (await mkdtemp(join(tmpdir(), 'orvane-data-')));
  const web = options.web === undefined ? join(repoRoot, 'web/dist') : options.web;
  const args = ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--auth', options.auth ?? 'local'];
  if (web) args.push('--web', web);
  if (options.args) args.push(...options.args);

  const output = [];
  const child = spawn(serviceBinary, args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...(options.env ?? {}) },
  });
  child.stdout.on('data', (d) => output.push(String(d)));
  child.stderr.on('data', (d) => output.push(String(d)));
  const exited = new Promise((r) => child.once('exit', r));
  const origin = `http://127.0.0.1:${port}`;
  try {
    await waitUntilReady(origin, child, output, 15000);
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }

  let stopped = false;
  const finish = async (signal, keepData) => {
    if (!stopped) {
      stopped = true;
      child.kill(signal);
      await exited;
    }
    if (ownsData && !keepData) await rm(dataDir, { recursive: true, force: true });
  };
  return {
    origin,
    port,
    dataDir,
    output,
    process: child,
    /** SIGTERM, wait for exit, remove the data folder it made. */
    stop: () => finish('SIGTERM', false),
    /** SIGKILL without removing data, for crash-and-restart tests. */
    kill: () => finish('SIGKILL', true),
  };
}

/** Signs in through the local mode and answers the cookie header and the account. */
export async function signIn(origin, email = 'ana@example.com', locale = 'en') {
  const challenge = await fetch(`${origin}/api/auth/challenges`, {
    method: 'POST',
    // The local code is handed only to a page of this machine, which names its origin.
    headers: { 'Content-Type': 'application/json', Origin: origin },
    body: JSON.stringify({ email, locale }),
  });
  if (!challenge.ok) throw new Error(`challenge failed: ${challenge.status} ${await challenge.text()}`);
  const { id, local_code: code } = await challenge.json();
  const login = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Origin: origin },
    body: JSON.stringify({ id, code }),
  });
  if (!login.ok) throw new Error(`login failed: ${login.status} ${await login.text()}`);
  const cookie = login.headers
    .getSetCookie()
    .map((c) => c.split(';')[0])
    .join('; ');
  const me = await (await fetch(`${origin}/api/me`, { headers: { Cookie: cookie } })).json();
  return { cookie, me };
}
