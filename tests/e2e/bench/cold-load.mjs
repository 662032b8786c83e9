// Cold load of the client: a fresh browser profile (empty cache) opens the service's origin
// until the sign-in form is on screen. Beside the whole time it prints how long the service
// took to answer the documents and scripts (request start to last byte, from Resource
// Timing), so one can see whether the wait is ours or the browser's.
//
//   node bench/cold-load.mjs            (BENCH_RUNS=15 by default)
import { chromium } from 'playwright-core';
import { startService } from '../lib/service.mjs';
import { CHROMIUM_ARGS } from '../browser/support.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 15);

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const service = await startService();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
const total = [];
const served = [];
const bytes = [];
try {
  for (let i = 0; i < runs; i += 1) {
    // A new context is a new profile: nothing cached, new connections.
    const context = await browser.newContext();
    const page = await context.newPage();
    const started = performance.now();
    await page.goto(`${service.origin}/`);
    await page.getByLabel('Email', { exact: true }).waitFor();
    total.push(performance.now() - started);
    const timing = await page.evaluate(() => {
      const entries = [
        ...performance.getEntriesByType('navigation'),
        ...performance.getEntriesByType('resource').filter((e) => e.initiatorType === 'script' || e.name.endsWith('.js') || e.name.endsWith('.css')),
      ];
      return {
        // The longest single answer of the service on the critical path.
        served: Math.max(...entries.map((e) => e.responseEnd - e.requestStart)),
        bytes: entries.reduce((sum, e) => sum + (e.transferSize || 0), 0),
      };
    });
    served.push(timing.served);
    bytes.push(timing.bytes);
    await context.close();
  }
} finally {
  await browser.close();
  await service.stop();
}

const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`cold load of the sign-in page, ${runs} runs (fresh profile each)`);
console.log(`  navigation to form on screen  p50 ${ms(quantile(total, 0.5))}  p90 ${ms(quantile(total, 0.9))}`);
console.log(`  slowest service answer        p50 ${ms(quantile(served, 0.5))}  p90 ${ms(quantile(served, 0.9))}`);
console.log(`  bytes over the wire           ${Math.round(quantile(bytes, 0.5))}`);
