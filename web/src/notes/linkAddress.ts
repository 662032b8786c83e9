// What the link box of the editor accepts: nothing (remove the link), a path inside the
// app, or a web, mail or phone address. Everything else never reaches a note.
export type LinkAddress = { kind: 'empty' } | { kind: 'address'; href: string } | { kind: 'invalid' };

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const ALLOWED_PROTOCOLS = new Set(['https:', 'http:', 'mailto:', 'tel:']);

/** True for "/path" but not for "//host" or "/\host", which browsers read as another site. */
export function isInAppPath(text: string): boolean {
  return text.startsWith('/') && !text.startsWith('//') && !text.startsWith('/\\');
}

export function normalizeLinkAddress(text: string): LinkAddress {
  const trimmed = text.trim();
  if (!trimmed) return { kind: 'empty' };
  if (isInAppPath(trimmed)) return { kind: 'address', href: trimmed };
  const candidate = SCHEME.test(trimmed) ? trimmed : `https://${trimmed}`;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return { kind: 'invalid' };
  }
  if (!ALLOWED_PROTOCOLS.has(url.protocol)) return { kind: 'invalid' };
  return { kind: 'address', href: url.href };
}

/** For addresses already in a stored note: kept only when the rule above would keep them. */
export function isAllowedLinkAddress(href: string): boolean {
  const result = normalizeLinkAddress(href);
  return result.kind === 'address';
}
