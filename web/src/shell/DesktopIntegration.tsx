import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router-dom';
import { holdHostListener, listenHostEvent, openExternal, parseOAuthDeepLink } from '../platform/adapter';
import { hasHostIntegration } from '../platform/capabilities';
import { useNotify } from '../ui/toast';

const EXTERNAL_LINK = /^(https?|mailto|tel):/i;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A malformed escape ("#%E0") names the element literally instead of throwing.
function fragmentId(fragment: string): string {
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}

// What a menu item id asks of the page.
export function menuCommand(
  payload: string,
): { kind: 'navigate'; path: string } | { kind: 'back' } | { kind: 'forward' } | { kind: 'event'; name: string } {
  if (payload.startsWith('/')) return { kind: 'navigate', path: payload };
  if (payload === 'back') return { kind: 'back' };
  if (payload === 'forward') return { kind: 'forward' };
  return { kind: 'event', name: `orvane:${payload}` };
}

export function DesktopIntegration() {
  const navigate = useNavigate();
  const notify = useNotify();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const notifyRef = useRef(notify);
  notifyRef.current = notify;
  const desktop = hasHostIntegration();

  useEffect(() => {
    if (!desktop) return;
    let active = true;
    const report = (error: unknown) => notifyRef.current(errorText(error), 'error');
    const openLinks = (urls: string[]) => {
      for (const url of urls) {
        const route = parseOAuthDeepLink(url);
        if (route) navigateRef.current(route);
      }
    };

    const releaseDeepLinks = holdHostListener(async () => {
      const deepLink = await import('../platform/host/deepLink');
      const unlisten = await deepLink.onOpenUrl(openLinks);
      // Links the application was launched with arrived before anyone listened.
      if (!active) return unlisten;
      deepLink.getCurrent().then(
        (urls) => {
          if (active && urls) openLinks(urls);
        },
        (error: unknown) => {
          if (active) report(error);
        },
      );
      return unlisten;
    }, report);

    const releaseMenu = holdHostListener(
      () =>
        listenHostEvent<string>('orvane:menu', (payload) => {
          if (typeof payload !== 'string') return;
          const command = menuCommand(payload);
          switch (command.kind) {
            case 'navigate':
              navigateRef.current(command.path);
              break;
            case 'back':
              window.history.back();
              break;
            case 'forward':
              window.history.forward();
              break;
            case 'event':
              window.dispatchEvent(new CustomEvent(command.name));
              break;
            default: {
              const unreachable: never = command;
              void unreachable;
            }
          }
        }),
      report,
    );

    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented) return;
      const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
      if (!(anchor instanceof HTMLAnchorElement)) return;
      const href = anchor.getAttribute('href') ?? '';
      if (href.startsWith('#') && !href.startsWith('#/')) {
        const target = document.getElementById(fragmentId(href.slice(1)));
        if (!target) return;
        event.preventDefault();
        target.scrollIntoView();
        target.focus({ preventScroll: true });
        return;
      }
      if (EXTERNAL_LINK.test(href)) {
        event.preventDefault();
        openExternal(anchor.href).catch(report);
      }
    };
    document.addEventListener('click', onClick);

    return () => {
      active = false;
      releaseDeepLinks();
      releaseMenu();
      document.removeEventListener('click', onClick);
    };
  }, [desktop]);

  return null;
}
