// Bench (not a test): with many items in one account, how long /next takes from
// navigation to 200 rows shown in Chromium, beside the floor — the same 200 rows as a
// plain static HTML page — and how fast the service answers the list request.
//
//   npm run bench:lists                 (100 000 items)
//   BENCH_ITEMS=20000 BENCH_RUNS=5 npm run bench:lists
//
// A few hundred items go in through the HTTP API (every type, tags, due dates); the rest
// are copies of them made in the database while the service is stopped, because the
// service syncs every write to disk and 100 000 single creates take hours on a busy box.
import { spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { launchBrowser } from '../browser/support.mjs';
import { signIn, startService } from '../lib/service.mjs';

const ITEMS = Number(process.env.BENCH_ITEMS ?? 100_000);
const RUNS = Number(process.env.BENCH_RUNS ?? 10);
const LIST_SAMPLES = Number(process.env.BENCH_LIST_SAMPLES ?? 300);
const CONCURRENCY = 8;
const THROUGH_API = Math.min(ITEMS, Number(process.env.BENCH_API_ITEMS ?? 500));
const ROWS = 200;
const TYPES = ['action', 'action', 'action', 'action', 'waiting', 'someday', 'project', 'note', 'reference', 'goal'];

// Records, from the page itself, when the 200th row appears (ms since navigation start).
const ROW_WATCH = `
  (() => {
    const check = () => {
      if (window.__rowsAt === undefined && document.querySelectorAll('#main .item-row').length >= ${ROWS}) {
        window.__rowsAt = performance.now();
      }
    };
    new MutationObserver(check).observe(document, { childList: true, subtree: true });
    document.addEventListener('DOMContentLoaded', check);
  })();
`;

async function seed(origin, headers) {
  let next = 0;
  const started = performance.now();
  const worker = async () => {
    while (next < THROUGH_API) {
      const index = next++;
      const type = TYPES[index % TYPES.length];
      const body = { type, title: `${type} ${index} — bench item with a realistic title`, tags: [`t${index % 40}`] };
      if (type === 'action' && index % 3 === 0) body.due_date = `2030-${String((index % 12) + 1).padStart(2, '0')}-15`;
      const answer = await fetch(`${origin}/api/items`, { method: 'POST', headers, body: JSON.stringify(body) });
      if (!answer.ok) throw new Error(`seed ${index}: ${answer.status} ${await answer.text()}`);
      if (index % 100 === 0) process.stderr.write(`seeded ${index}/${THROUGH_API} through the API\n`);
    }
  };
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  return performance.now() - started;
}

// Copies the API-made items until the account holds ITEMS; the search index follows
// through the table's own triggers.
const MULTIPLY = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
target, base = int(sys.argv[2]), int(sys.argv[3])
cols = [r[1] for r in db.execute("PRAGMA table_info(items)") if r[1] not in ("seq", "id")]
names = ", ".join(cols)
copy = 1
with db:
    while base * (copy + 1) <= target or base * copy < target:
        take = min(base, target - base * copy)
        if take <= 0:
            break
        db.execute(f"INSERT INTO items (id, {names}) SELECT id || '-c{copy}', {names} FROM items ORDER BY seq LIMIT ?", (take,))
        copy += 1
print(db.execute("SELECT count(*) FROM items").fetchone()[0])
`;

function multiply(dataDir) {
  const run = spawnSync('python3', ['-c', MULTIPLY, join(dataDir, 'orvane.db'), String(ITEMS), String(THROUGH_API)], {
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`copying items failed: ${run.stderr}`);
  return Number(run.stdout.trim());
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p90: at(0.9), p99: at(0.99), min: sorted[0] };
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');

function staticPage(items) {
  const rows = items
    .map(
      (item) =>
        `<article class="item-row"><div class="item-body"><a class="item-title" href="/i/${item.id}">${escapeHtml(
          item.title,
        )}</a><div class="item-meta">${(item.tags ?? []).map((t) => `#${escapeHtml(t)}`).join(' · ')}</div></div></article>`,
    )
    .join('\n');
  return `<!doctype html><html><head><meta charset="utf-8"><title>floor</title><script>${ROW_WATCH}</script></head><body><main id="main">${rows}</main></body></html>`;
}

async function serveStatic(html) {
  const server = createServer((_req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(html);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

async function timeRows(browser, url, cookies) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 850 } });
  if (cookies) await context.addCookies(cookies);
  await context.addInitScript(ROW_WATCH);
  const page = await context.newPage();
  // One unmeasured visit fills the HTTP cache as a returning user's would be.
  await page.goto(url);
  await page.waitForFunction(() => window.__rowsAt !== undefined, null, { timeout: 60_000 });
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.goto(url);
    times.push(await page.waitForFunction(() => window.__rowsAt, null, { timeout: 60_000 }).then((h) => h.jsonValue()));
  }
  if (process.env.BENCH_TRACE) {
    // Where the time went on the last visit: each request's start and end since navigation.
    const trace = await page.evaluate(() =>
      performance
        .getEntriesByType('resource')
        .map((entry) => `${entry.startTime.toFixed(0)}→${entry.responseEnd.toFixed(0)} ${entry.name}`),
    );
    console.error(trace.join('\n'));
  }
  await context.close();
  return times;
}

async function main() {
  const dataDir = await mkdtemp(join(tmpdir(), 'orvane-bench-'));
  let service = await startService({ dataDir });
  const browser = await launchBrowser();
  try {
    const { cookie, me } = await signIn(service.origin);
    const headers = { Cookie: cookie, 'Content-Type': 'application/json', 'X-Orvane-Account': me.account.id };
    const seedMs = await seed(service.origin, headers);
    const port = service.port;
    await service.stop();
    const total = multiply(dataDir);
    // The same port keeps the session cookie's origin.
    service = await startService({ dataDir, port });

    const listUrl = `${service.origin}/api/items?type=action&order=due&dir=asc&completion=open&date_field=created_at&limit=200&offset=0`;
    const listTimes = [];
    let first;
    for (let i = 0; i < LIST_SAMPLES; i += 1) {
      const started = performance.now();
      const answer = await fetch(listUrl, { headers });
      const body = await answer.json();
      listTimes.push(performance.now() - started);
      first ??= body.items;
    }

    const cookies = cookie.split('; ').map((pair) => {
      const [name, ...rest] = pair.split('=');
      return { name, value: rest.join('='), url: service.origin };
    });
    const pageTimes = await timeRows(browser, `${service.origin}/next`, cookies);
    const floor = await serveStatic(staticPage(first.slice(0, ROWS)));
    const floorTimes = await timeRows(browser, floor.url, null);
    await floor.close();

    const page = stats(pageTimes);
    const base = stats(floorTimes);
    const list = stats(listTimes);
    const result = {
      items: total,
      runs: RUNS,
      seed_seconds: +(seedMs / 1000).toFixed(1),
      next_page_ms: { median: +page.median.toFixed(1), p90: +page.p90.toFixed(1) },
      static_floor_ms: { median: +base.median.toFixed(1), p90: +base.p90.toFixed(1) },
      ratio_median: +(page.median / base.median).toFixed(2),
      list_answer_ms: { median: +list.median.toFixed(2), p99: +list.p99.toFixed(2), samples: LIST_SAMPLES },
    };
    console.log(JSON.stringify(result, null, 2));
  } finally {
    await browser.close().catch(() => {});
    await service.stop();
    await rm(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
