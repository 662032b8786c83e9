import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startStack } from './support.mjs';

describe('sign-in page', () => {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(async () => stack?.close());

  test('opens in English and switches between EN and PT', async () => {
    const page = await stack.browser.newPage();
    await page.goto(`${stack.origin}/`);
    await page.getByRole('heading', { name: 'Your space, by email.' }).waitFor();
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.getByRole('button', { name: 'EN: English' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('navigation', { name: 'Language' }).count(), 1);

    await page.getByRole('button', { name: 'PT: Português' }).click();
    await page.getByRole('heading', { name: 'Seu espaço, por e-mail.' }).waitFor();
    assert.equal(await page.getAttribute('html', 'lang'), 'pt-BR');
    assert.equal(await page.getByRole('button', { name: 'PT: Português' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('button', { name: 'Continuar' }).count(), 1);
    assert.equal(await page.getByRole('navigation', { name: 'Idioma' }).count(), 1);

    // The choice is not kept: a reload starts in English again.
    await page.reload();
    await page.getByRole('heading', { name: 'Your space, by email.' }).waitFor();
    await page.close();
  });

  test('local mode: code shown, wrong code refused, letters stripped, then the app shell', async () => {
    const page = await stack.browser.newPage();
    await page.goto(`${stack.origin}/`);
    assert.match(await page.locator('.auth-local').innerText(), /Local test/);

    await page.getByLabel('Email', { exact: true }).fill('bruno@example.com');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('heading', { name: 'Confirm your code' }).waitFor();
    assert.match(await page.locator('.auth-intro').innerText(), /Signing in as bruno@example\.com/);
    const code = (await page.locator('.auth-local-code').innerText()).trim();
    assert.match(code, /^\d{6}$/);
    // Local mode has no resend wait.
    assert.equal(await page.getByRole('button', { name: 'Get a new code' }).isEnabled(), true);

    const box = page.getByLabel('Access code');
    await box.pressSequentially('1a2-b3 4x56');
    assert.equal(await box.inputValue(), '123456');

    const wrong = code === '000000' ? '111111' : '000000';
    await box.fill(wrong);
    await page.getByRole('button', { name: 'Sign in' }).click();
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.innerText(), 'Incorrect or expired code. Get a new code if needed.');
    assert.equal(await box.isEnabled(), true);

    await box.fill(code);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('#main').waitFor();
    assert.equal(await page.getByRole('link', { name: 'Skip to content' }).count(), 1);
    await page.close();
  });

  test('"Use another email" goes back to the e-mail form', async () => {
    const page = await stack.browser.newPage();
    await page.goto(`${stack.origin}/`);
    await page.getByLabel('Email', { exact: true }).fill('carla@example.com');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('button', { name: 'Use another email' }).click();
    await page.getByRole('heading', { name: 'Your space, by email.' }).waitFor();
    await page.close();
  });
});
