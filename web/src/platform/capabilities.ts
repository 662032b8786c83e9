// What the rest of the client may ask about its setting. Each answer names a capability,
// so no caller outside this folder branches on "desktop or browser" itself.
import { hasBridge } from './bridge';

/** The route lives in the URL fragment (the host loads one file) instead of the path. */
export function routesInFragment(): boolean {
  return hasBridge();
}

/** The host delivers menu commands, deep links and link opening to the page. */
export function hasHostIntegration(): boolean {
  return hasBridge();
}

/** Files are written by the host into the Downloads folder, not downloaded by the page. */
export function savesThroughHost(): boolean {
  return hasBridge();
}

/** The application can find, install and apply its own updates. */
export function canSelfUpdate(): boolean {
  return hasBridge();
}

/** The client name a provider's sign-in must return to through a deep link, if any. */
export function oauthReturnClient(): 'desktop' | null {
  return hasBridge() ? 'desktop' : null;
}

// The desktop page is served from the host's own origin; the service it talks to is a build setting.
const DESKTOP_SERVICE_ORIGIN =
  (import.meta.env as Record<string, string | undefined>).VITE_ORVANE_SERVICE_ORIGIN || 'http://127.0.0.1:4870';

/** The origin of the service this client talks to (no trailing slash). */
export function serviceOrigin(): string {
  const origin = hasBridge() ? DESKTOP_SERVICE_ORIGIN : window.location.origin;
  return origin.replace(/\/+$/, '');
}
