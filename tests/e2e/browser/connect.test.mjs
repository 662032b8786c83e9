// The assistant consent pages against the real service's authorisation server: an
// assistant registers itself, the signed-in user allows or cancels on /connect/…, the
// assistant receives its code (or the refusal) at its loopback address, and the allowed
// connection is listed on the Claude card and disconnected there.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

/** A loopback page an assistant would listen on; it records what the authorisation sends back. */
async function startCallback() {
  const received = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/callback') received.push(url);
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end('back at the assistant');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    uri: `http://127.0.0.1:${port}/callback`,
    host: `127.0.0.1:${port}`,
    received,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

async function metadata(origin) {
  const response = await fetch(`${origin}/.well-known/oauth-authorization-server`);
  assert.equal(response.status, 200);
  assert.match(response.headers.get('content-type') ?? '', /json/);
  return response.json();
}

async function register(meta, name, redirectUri) {
  const response = await fetch(meta.registration_endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      client_name: name,
      redirect_uris: [redirectUri],
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      token_endpoint_auth_method: 'none',
    }),
  });
  const body = await response.json();
  assert.equal(response.status, 201, JSON.stringify(body));
  return body;
}

function authorization(meta, client, redirectUri, scope) {
  const verifier = randomBytes(32).toString('base64url');
  const state = randomBytes(12).toString('base64url');
  const url = new URL(meta.authorization_endpoint);
  url.search = new URLSearchParams({
    response_type: 'code',
    client_id: client.client_id,
    redirect_uri: redirectUri,
    code_challenge: createHash('sha256').update(verifier).digest('base64url'),
    code_challenge_method: 'S256',
    state,
    scope,
  }).toString();
  return { url: url.toString(), verifier, state };
}

async function exchange(meta, client, redirectUri, code, verifier) {
  const response = await fetch(meta.token_endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({
      grant_type: 'authorization_code',
      code,
      redirect_uri: redirectUri,
      client_id: client.client_id,
      code_verifier: verifier,
    }).toString(),
  });
  return { status: response.status, body: await response.json() };
}

const mcpPing = (origin, token) =>
  fetch(`${origin}/mcp`, {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
      Accept: 'application/json, text/event-stream',
    },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
  });

describe('assistant consent pages', () => {
  let stack;
  let page;
  let callback;
  let meta;
  const discover = async () => (meta ??= await metadata(stack.origin));

  before(async () => {
    stack = await startStack();
    callback = await startCallback();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
    const named = await apiFromPage(page, '/api/me', { method: 'PATCH', body: { name: 'Ana Lima' } });
    assert.ok(named.status < 300, named.body);
  });
  after(async () => {
    await callback?.close();
    await stack?.close();
  });

  test('Claude is allowed in English, gets its token, and is listed on the Claude card, where it is disconnected', async () => {
    await discover();
    const client = await register(meta, 'Claude', callback.uri);
    const request = authorization(meta, client, callback.uri, 'orvane:read orvane:write');
    await page.goto(request.url);
    await page.waitForURL(/\/connect\/claude\?/);
    await page.getByRole('heading', { name: 'Connect Orvane to Claude' }).waitFor();
    await page.getByText('Authorize Claude to use your personal GTD space.').waitFor();
    const account = await page.locator('.consent-account').textContent();
    assert.match(account, /^Connecting as Ana Lima\s*ana@example\.com$/);
    await page
      .getByText('Create and edit GTD items, select your daily focus and record reviews when you ask.')
      .waitFor();
    await page.getByText(/^Return to: 127\.0\.0\.1/).waitFor();

    await page.getByRole('button', { name: 'Authorize connection →' }).click();
    await page.waitForURL((url) => url.href.startsWith(callback.uri));
    const back = callback.received.at(-1);
    assert.equal(back.searchParams.get('state'), request.state);
    const code = back.searchParams.get('code');
    assert.ok(code, back.href);
    const token = await exchange(meta, client, callback.uri, code, request.verifier);
    assert.equal(token.status, 200, JSON.stringify(token.body));
    assert.equal((await mcpPing(stack.origin, token.body.access_token)).status, 200);

    await page.goto(`${stack.origin}/settings/user`);
    await page.locator('.plugins-section').getByRole('button', { name: 'Open plugins' }).click();
    const dialog = page.getByRole('dialog', { name: 'Plugins' });
    await dialog.getByRole('button', { name: /^Claude · / }).click();
    const card = dialog.locator('[data-plugin="claude"]');
    const row = card.locator('.plugin-connection');
    await row.getByText(/Claude · Read and write GTD · /).waitFor();
    assert.equal(await row.count(), 1);
    await row.getByRole('button', { name: 'Disconnect' }).click();
    await card.getByText('Disconnect this connection? Claude will lose access to your Orvane account through it.').waitFor();
    await row.getByRole('button', { name: /^Disconnect/ }).last().click();
    await card.getByText('No authorized Claude connections yet.').waitFor();
    // The disconnected assistant's token ends at once.
    assert.equal((await mcpPing(stack.origin, token.body.access_token)).status, 401);
  });

  test('ChatGPT is cancelled in Portuguese and receives the refusal, with no connection made', async () => {
    await page.goto(`${stack.origin}/settings/user`);
    const language = await apiFromPage(page, '/api/me', { method: 'PATCH', body: { locale: 'pt-BR' } });
    assert.ok(language.status < 300, language.body);
    try {
      await discover();
      const client = await register(meta, 'ChatGPT', callback.uri);
      const request = authorization(meta, client, callback.uri, 'orvane:read');
      await page.goto(request.url);
      await page.waitForURL(/\/connect\/chatgpt\?/);
      await page.getByRole('heading', { name: 'Conectar Orvane ao ChatGPT' }).waitFor();
      await page.getByText('Consultar suas capturas, ações, projetos, goals, pessoas, reuniões, notas e revisões.').waitFor();
      assert.equal(await page.locator('.consent-abilities li').count(), 1);
      await page
        .getByText('Você pode desconectar o ChatGPT em config → user → Plugins → ChatGPT. Suas regras de autonomia continuam valendo.')
        .waitFor();

      await page.getByRole('button', { name: 'Cancelar' }).click();
      await page.waitForURL((url) => url.href.startsWith(callback.uri));
      const back = callback.received.at(-1);
      assert.equal(back.searchParams.get('error'), 'access_denied');
      assert.equal(back.searchParams.get('state'), request.state);
      assert.equal(back.searchParams.get('code'), null);

      await page.goto(`${stack.origin}/settings/user`);
      const agents = JSON.parse((await apiFromPage(page, '/api/agents')).body).agents;
      assert.equal(agents.filter((agent) => agent.auth_type === 'oauth' && !agent.revoked_at).length, 0);
    } finally {
      if (!page.url().startsWith(stack.origin)) await page.goto(`${stack.origin}/settings/user`);
      await apiFromPage(page, '/api/me', { method: 'PATCH', body: { locale: 'en' } });
    }
  });

  test('an unknown or used request shows only the expired message and the way back', async () => {
    await page.goto(`${stack.origin}/connect/claude?response_type=code&client_id=nobody&state=x`);
    await page
      .getByText('This connection request is unavailable or expired. Start the connection again from Claude.')
      .waitFor();
    const back = page.getByRole('link', { name: 'Back to Orvane' });
    assert.equal(await back.getAttribute('href'), '/settings/user');
    assert.equal(await page.getByRole('button', { name: /Authorize/ }).count(), 0);
  });
});
