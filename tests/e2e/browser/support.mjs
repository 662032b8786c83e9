// Shared set-up for the browser suites: Debian's Chromium driven by playwright-core
// against the real service serving the real build.
import { chromium } from 'playwright-core';
import { startService } from '../lib/service.mjs';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// A new account lives in São Paulo's day. A suite reads "today" once and checks dates
// against it, so it must not run across that day's midnight; none takes this long.
const ACCOUNT_ZONE = 'America/Sao_Paulo';
const LONGEST_SUITE_MS = 120_000;

/** Milliseconds left in the current day of a time zone. */
function msLeftInDay(zone) {
  const now = new Date();
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-GB', {
      timeZone: zone,
      hourCycle: 'h23',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    })
      .formatToParts(now)
      .map((part) => [part.type, Number(part.value)]),
  );
  const elapsed = ((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000 + now.getMilliseconds();
  return 24 * 3600 * 1000 - elapsed;
}

async function notAcrossMidnight() {
  const left = msLeftInDay(ACCOUNT_ZONE);
  if (left < LONGEST_SUITE_MS) await new Promise((done) => setTimeout(done, left + 2000));
}

/** Starts a service and a browser; `close` tears both down. */
export async function startStack(options = {}) {
  await notAcrossMidnight();
  const service = await startService(options);
  let browser;
  try {
    browser = await launchBrowser();
  } catch (error) {
    await service.stop();
    throw error;
  }
  return {
    service,
    browser,
    origin: service.origin,
    async close() {
      await browser.close().catch(() => {});
      await service.stop();
    },
  };
}

/** Signs in through the page itself in local mode and waits for the app shell. */
export async function signInThroughPage(page, origin, email = 'ana@example.com') {
  await page.goto(`${origin}/`);
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByRole('button', { name: 'Continue' }).click();
  const code = (await page.locator('.auth-local-code').textContent()).trim();
  await page.getByLabel('Access code').fill(code);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('#main').waitFor();
}

/** Calls the service from inside the page, with the page's session and account. */
export async function apiFromPage(page, path, { method = 'GET', body } = {}) {
  return page.evaluate(
    async ({ path, method, body }) => {
      const me = await (await fetch('/api/me')).json();
      const response = await fetch(path, {
        method,
        headers: { 'Content-Type': 'application/json', 'X-Orvane-Account': me.account.id },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: response.status, body: await response.text() };
    },
    { path, method, body },
  );
}
