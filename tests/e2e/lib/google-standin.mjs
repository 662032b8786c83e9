// A loopback stand-in for Google's OAuth 2.0 and Calendar API v3 endpoints, speaking their
// documented shapes (authorization redirect with PKCE, token exchange and refresh,
// revocation, calendarList, events with nextPageToken/nextSyncToken) so the service's
// real client can be driven end to end without the internet.
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';

const base64url = (buffer) => buffer.toString('base64url');

/**
 * @param {{calendars: object[], events: Record<string, object[]>}} data Google-shaped
 * calendar list entries and, per calendar id, Google-shaped events.
 */
export async function startGoogleStandIn(data) {
  const codes = new Map(); // code -> { challenge, redirect }
  const access = new Set();
  const refresh = new Set();
  const log = [];

  const json = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const readForm = async (req) => {
    let text = '';
    for await (const chunk of req) text += chunk;
    return new URLSearchParams(text);
  };
  const grant = () => {
    const token = base64url(randomBytes(16));
    const renew = base64url(randomBytes(16));
    access.add(token);
    refresh.add(renew);
    return {
      access_token: token,
      refresh_token: renew,
      expires_in: 3600,
      token_type: 'Bearer',
    };
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    log.push(`${req.method} ${url.pathname}`);
    if (req.method === 'GET' && url.pathname === '/o/oauth2/v2/auth') {
      const redirect = url.searchParams.get('redirect_uri');
      if (url.searchParams.get('code_challenge_method') !== 'S256' || !redirect)
        return json(res, 400, { error: 'invalid_request' });
      const code = base64url(randomBytes(12));
      codes.set(code, {
        challenge: url.searchParams.get('code_challenge'),
        redirect,
      });
      const back = new URL(redirect);
      back.searchParams.set('code', code);
      back.searchParams.set('state', url.searchParams.get('state') ?? '');
      res.writeHead(302, { Location: back.toString() });
      return res.end();
    }
    if (req.method === 'POST' && url.pathname === '/token') {
      const form = await readForm(req);
      if (form.get('grant_type') === 'authorization_code') {
        const entry = codes.get(form.get('code'));
        codes.delete(form.get('code'));
        const verifier = form.get('code_verifier') ?? '';
        const challenge = base64url(createHash('sha256').update(verifier).digest());
        if (!entry || entry.challenge !== challenge || entry.redirect !== form.get('redirect_uri')) {
          return json(res, 400, { error: 'invalid_grant' });
        }
        return json(res, 200, {
          ...grant(),
          scope: 'https://www.googleapis.com/auth/calendar.readonly',
        });
      }
      if (form.get('grant_type') === 'refresh_token' && refresh.has(form.get('refresh_token'))) {
        const token = base64url(randomBytes(16));
        access.add(token);
        return json(res, 200, {
          access_token: token,
          expires_in: 3600,
          token_type: 'Bearer',
        });
      }
      return json(res, 400, { error: 'invalid_grant' });
    }
    if (req.method === 'POST' && url.pathname === '/revoke') {
      const token = (await readForm(req)).get('token');
      access.delete(token);
      refresh.delete(token);
      return json(res, 200, {});
    }
    const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '');
    if (!access.has(bearer))
      return json(res, 401, {
        error: { code: 401, message: 'Invalid Credentials' },
      });
    if (req.method === 'GET' && url.pathname === '/calendar/v3/users/me/calendarList') {
      return json(res, 200, {
        kind: 'calendar#calendarList',
        items: data.calendars,
        nextSyncToken: 'list-sync',
      });
    }
    const events = /^\/calendar\/v3\/calendars\/([^/]+)\/events$/.exec(url.pathname);
    if (req.method === 'GET' && events) {
      const items = data.events[decodeURIComponent(events[1])] ?? [];
      // Every run after the first is incremental with nothing new.
      if (url.searchParams.get('syncToken')) return json(res, 200, { items: [], nextSyncToken: 'events-sync' });
      return json(res, 200, {
        kind: 'calendar#events',
        items,
        nextSyncToken: 'events-sync',
      });
    }
    return json(res, 404, { error: { code: 404, message: 'Not Found' } });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    log,
    /** The service flags that point its Google client here. */
    serviceArgs: [
      '--google-client-id',
      'orvane-test-client',
      '--google-auth-url',
      `${origin}/o/oauth2/v2/auth`,
      '--google-token-url',
      `${origin}/token`,
      '--google-revoke-url',
      `${origin}/revoke`,
      '--google-api-url',
      `${origin}/calendar/v3`,
    ],
    close: () => new Promise((ok) => server.close(ok)),
  };
}
