// Focus helpers shared by dialogs and popovers.
export const FOCUSABLE =
  'button, a[href], input, textarea, select, [contenteditable="true"], [contenteditable=""], [tabindex="0"]';

export function isVisible(element: HTMLElement): boolean {
  if (element.hidden || element.closest('[hidden]')) return false;
  // jsdom lays nothing out; there every attached element counts as shown.
  if (element.getClientRects().length === 0 && element.offsetParent === null && !isJsdom()) return false;
  return true;
}

function isJsdom(): boolean {
  return typeof navigator !== 'undefined' && navigator.userAgent.includes('jsdom');
}

function isDisabled(element: HTMLElement): boolean {
  return (element as HTMLButtonElement).disabled === true;
}

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => !isDisabled(element) && isVisible(element),
  );
}

export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

/** Tab and Shift+Tab wrap inside the root; with nothing focusable the root keeps the focus. */
export function cycleTab(root: HTMLElement, event: KeyboardEvent | React.KeyboardEvent): void {
  const items = focusableIn(root);
  event.preventDefault();
  if (items.length === 0) {
    root.focus();
    return;
  }
  const index = items.indexOf(document.activeElement as HTMLElement);
  const next = event.shiftKey
    ? index <= 0
      ? items.length - 1
      : index - 1
    : index === -1 || index === items.length - 1
      ? 0
      : index + 1;
  items[next].focus();
}

export function platformKeyLabel(
  key: string,
  platform: string = typeof navigator !== 'undefined' ? navigator.platform : '',
): string {
  return /mac|iphone|ipad/i.test(platform) ? `⌘ ${key}` : `Ctrl + ${key}`;
}
