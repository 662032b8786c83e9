export interface NavEntry {
  path: string;
  label: string;
  translated: boolean;
  count?: 'next' | 'waiting' | 'someday';
}

export const NAV_GROUPS: NavEntry[][] = [
  [
    { path: '/', label: 'hoje', translated: true },
    { path: '/inbox', label: 'inbox', translated: true },
    { path: '/calendar', label: 'agenda', translated: true },
  ],
  [
    { path: '/next', label: 'next', translated: true, count: 'next' },
    { path: '/waiting', label: 'waiting', translated: true, count: 'waiting' },
    { path: '/someday', label: 'someday', translated: true, count: 'someday' },
  ],
  [
    { path: '/projects', label: 'projetos', translated: true },
    { path: '/goals', label: 'goals', translated: true },
  ],
  [
    { path: '/people', label: 'pessoas', translated: true },
    { path: '/reviews', label: 'revisões', translated: true },
    { path: '/references', label: 'referências', translated: true },
  ],
];

export const OVERVIEW_PATHS = new Set(NAV_GROUPS.flat().map((entry) => entry.path));

export function trimPath(pathname: string): string {
  const trimmed = pathname.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

export function isOverviewPath(pathname: string): boolean {
  return OVERVIEW_PATHS.has(trimPath(pathname));
}

// "/" is current only on itself; every other entry on its whole subtree prefix.
export function isCurrentEntry(entryPath: string, pathname: string): boolean {
  if (entryPath === '/') return pathname === '/';
  return pathname.startsWith(entryPath);
}

export function searchShortcutLabel(platform: string = typeof navigator !== 'undefined' ? navigator.platform : ''): string {
  return /mac|iphone|ipad/i.test(platform) ? '⌘ K' : 'Ctrl + K';
}

// Inputs that take no typed text: a focused checkbox or button still lets "c" through.
const NON_TEXT_INPUTS = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color']);

export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((target as HTMLInputElement).type);
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

// The global "c" and "/" keys; returns the window event to fire, if any.
export function globalKeyCommand(event: KeyboardEvent): 'orvane:capture' | 'orvane:search' | null {
  if (event.defaultPrevented) return null;
  if (event.metaKey || event.ctrlKey || event.altKey) return null;
  if (isTextTarget(event.target)) return null;
  if (document.querySelector('[role="dialog"]')) return null;
  if (event.key === 'c') return 'orvane:capture';
  if (event.key === '/') return 'orvane:search';
  return null;
}
