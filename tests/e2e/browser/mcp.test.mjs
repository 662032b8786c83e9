// A real MCP client against the running service: the official MCP TypeScript SDK finds the
// authorisation server from /mcp's challenge, registers itself, sends the user to the
// consent page (driven here in Chromium), exchanges its code with PKCE, lists the tools,
// captures a thought and completes an action; the browser then sees both.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { UnauthorizedError } from '@modelcontextprotocol/sdk/client/auth.js';
import { apiFromPage, signInThroughPage, startStack } from './support.mjs';

/** The SDK's OAuth storage for one client, with the loopback page it returns to. */
async function loopbackProvider(clientName) {
  const codes = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/callback') codes.push(url);
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end('You can close this window.');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const redirectUrl = `http://127.0.0.1:${server.address().port}/callback`;
  const kept = { client: undefined, tokens: undefined, verifier: undefined, authorizationUrl: undefined };
  const provider = {
    get redirectUrl() {
      return redirectUrl;
    },
    get clientMetadata() {
      return {
        client_name: clientName,
        redirect_uris: [redirectUrl],
        grant_types: ['authorization_code', 'refresh_token'],
        response_types: ['code'],
        token_endpoint_auth_method: 'none',
      };
    },
    clientInformation: () => kept.client,
    saveClientInformation: (info) => {
      kept.client = info;
    },
    tokens: () => kept.tokens,
    saveTokens: (tokens) => {
      kept.tokens = tokens;
    },
    redirectToAuthorization: (url) => {
      kept.authorizationUrl = url;
    },
    saveCodeVerifier: (verifier) => {
      kept.verifier = verifier;
    },
    codeVerifier: () => kept.verifier,
  };
  return { provider, kept, codes, redirectUrl, close: () => new Promise((ok) => server.close(ok)) };
}

const textOf = (result) =>
  (result.content ?? [])
    .filter((part) => part.type === 'text')
    .map((part) => part.text)
    .join('\n');

/** The name of the tool's identifying argument, read from its input schema. */
function idArgument(tool) {
  const properties = Object.keys(tool.inputSchema?.properties ?? {});
  const required = tool.inputSchema?.required ?? [];
  return [...required, ...properties].find((name) => /(^|_)id$/.test(name));
}

describe('MCP through the official SDK', () => {
  let stack;
  let page;
  let oauth;
  let client;

  before(async () => {
    stack = await startStack();
    const context = await stack.browser.newContext({ viewport: { width: 1280, height: 850 } });
    page = await context.newPage();
    await signInThroughPage(page, stack.origin);
    // The user lets assistants capture and complete on their own; the rules are the account's.
    for (const operation of ['capture.create', 'item.complete']) {
      const rule = await apiFromPage(page, `/api/autonomy/${operation}`, {
        method: 'PUT',
        body: { allowed: true, note: 'Fine when I ask.' },
      });
      assert.ok(rule.status < 300, rule.body);
    }
    oauth = await loopbackProvider('Claude Code');
  });
  after(async () => {
    await client?.close().catch(() => {});
    await oauth?.close();
    await stack?.close();
  });

  test('the SDK authorises through the consent page and connects', async () => {
    const mcpUrl = new URL(`${stack.origin}/mcp`);
    const first = new Client({ name: 'orvane-e2e', version: '1.0.0' });
    await assert.rejects(
      first.connect(new StreamableHTTPClientTransport(mcpUrl, { authProvider: oauth.provider })),
      (error) => error instanceof UnauthorizedError,
    );
    assert.ok(oauth.kept.client?.client_id, 'the SDK registered itself');
    assert.ok(oauth.kept.authorizationUrl, 'the SDK asked to send the user to the authorisation');
    assert.equal(oauth.kept.authorizationUrl.searchParams.get('code_challenge_method'), 'S256');

    await page.goto(oauth.kept.authorizationUrl.href);
    await page.waitForURL(/\/connect\/claude\?/);
    await page.getByRole('heading', { name: 'Connect Orvane to Claude Code' }).waitFor();
    await page.getByText(/Plugins → Claude\. /).waitFor();
    await page.getByRole('button', { name: 'Authorize connection →' }).click();
    await page.waitForURL((url) => url.href.startsWith(oauth.redirectUrl));
    const code = oauth.codes.at(-1).searchParams.get('code');
    assert.ok(code, oauth.codes.at(-1).href);

    const transport = new StreamableHTTPClientTransport(mcpUrl, { authProvider: oauth.provider });
    await transport.finishAuth(code);
    assert.ok(oauth.kept.tokens?.access_token);
    client = new Client({ name: 'orvane-e2e', version: '1.0.0' });
    await client.connect(new StreamableHTTPClientTransport(mcpUrl, { authProvider: oauth.provider }));
    assert.ok(client.getServerVersion()?.name);
  });

  test('lists the tools, captures a thought and completes an action; the browser sees both', async () => {
    assert.ok(client, 'connected in the previous test');
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    const capture = tools.find((tool) => /capture/i.test(tool.name));
    const complete = tools.find((tool) => /complete/i.test(tool.name) && !/review/i.test(tool.name));
    assert.ok(capture, `a capture tool among ${names}`);
    assert.ok(complete, `an item completion tool among ${names}`);
    for (const tool of tools) assert.ok(tool.description && tool.inputSchema, tool.name);

    const thought = `Call the dentist about the crown ${Date.now()}`;
    const captured = await client.callTool({ name: capture.name, arguments: { text: thought } });
    assert.notEqual(captured.isError, true, textOf(captured));

    // The consent left the browser at the assistant's page; back to Orvane.
    await page.goto(`${stack.origin}/inbox`);
    const created = await apiFromPage(page, '/api/items', {
      method: 'POST',
      body: { type: 'action', title: 'Renew the passport' },
    });
    assert.ok(created.status < 300, created.body);
    const action = JSON.parse(created.body).item;
    const key = idArgument(complete);
    assert.ok(key, JSON.stringify(complete.inputSchema));
    const completed = await client.callTool({ name: complete.name, arguments: { [key]: action.id } });
    assert.notEqual(completed.isError, true, textOf(completed));

    // The browser: the thought waits in the Inbox; the action is closed, by the assistant.
    await page.goto(`${stack.origin}/inbox`);
    await page.getByText(thought).first().waitFor();
    const read = JSON.parse((await apiFromPage(page, `/api/items/${encodeURIComponent(action.id)}`)).body);
    assert.equal((read.item ?? read).status, 'done');
    await page.goto(`${stack.origin}/i/${encodeURIComponent(action.id)}`);
    await page.locator('.history-actor', { hasText: 'Claude Code' }).first().waitFor();
  });

  test('a call without a token is challenged with the resource metadata', async () => {
    const response = await fetch(`${stack.origin}/mcp`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
    });
    assert.equal(response.status, 401);
    assert.match(response.headers.get('www-authenticate') ?? '', /^Bearer .*resource_metadata="[^"]+"/);
  });
});
