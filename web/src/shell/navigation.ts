import type { ReactNode } from 'react';

// The shell draws the navigation; which entries exist is decided by the app's route table.
export interface NavEntry {
  path: string;
  /** Written in Portuguese and translated, unless `translated` is false. */
  label: string;
  translated?: boolean;
  /** Key of the counts answer shown beside the entry. */
  count?: string;
  /** Label in the narrow bottom bar; entries without one stay off the bar. */
  barLabel?: string;
}

/** An entry of a tree section that is not a plain link (a sign-out or export button). */
export interface NavAction {
  key: string;
  render: () => ReactNode;
}

export interface NavSection {
  heading: string;
  translateHeading?: boolean;
  entries: (NavEntry | NavAction)[];
}

export interface Navigation {
  /** The areas under "~/orvane"; their paths also choose the overview layout. */
  groups: NavEntry[][];
  /** Headed sections after the areas ("config/", "export/"). */
  sections: NavSection[];
  loadCounts: () => Promise<Record<string, number>>;
}

export function isNavAction(entry: NavEntry | NavAction): entry is NavAction {
  return 'render' in entry;
}

export function bottomBarEntries(navigation: Navigation): NavEntry[] {
  return navigation.groups.flat().filter((entry) => entry.barLabel !== undefined);
}

export function trimPath(pathname: string): string {
  const trimmed = pathname.replace(/\/+$/, '');
  return trimmed === '' ? '/' : trimmed;
}

export function isOverviewPath(pathname: string, groups: NavEntry[][]): boolean {
  const path = trimPath(pathname);
  return groups.some((group) => group.some((entry) => entry.path === path));
}

// "/" is current only on itself; every other entry on its whole subtree prefix.
export function isCurrentEntry(entryPath: string, pathname: string): boolean {
  if (entryPath === '/') return pathname === '/';
  return pathname.startsWith(entryPath);
}

export function searchShortcutLabel(
  platform: string = typeof navigator !== 'undefined' ? navigator.platform : '',
): string {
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
