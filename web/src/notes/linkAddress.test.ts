import { describe, expect, test } from 'vitest';
import { normalizeLinkAddress } from './linkAddress';

describe('normalizeLinkAddress', () => {
  test.each([
    ['', { kind: 'empty' }],
    ['   ', { kind: 'empty' }],
    ['example.com/docs/a b', { kind: 'address', href: 'https://example.com/docs/a%20b' }],
    ['  https://Example.com  ', { kind: 'address', href: 'https://example.com/' }],
    ['http://example.com/x?y=1#z', { kind: 'address', href: 'http://example.com/x?y=1#z' }],
    ['mailto:ana@example.com', { kind: 'address', href: 'mailto:ana@example.com' }],
    ['tel:+5511999990000', { kind: 'address', href: 'tel:+5511999990000' }],
    ['//example.com/path', { kind: 'address', href: 'https://example.com/path' }],
    ['/i/01ABC', { kind: 'address', href: '/i/01ABC' }],
    ['/next?tags=x', { kind: 'address', href: '/next?tags=x' }],
    // A backslash after the slash is read by browsers as another host: not an in-app path.
    ['/\\example.com', { kind: 'address', href: 'https://example.com/' }],
    ['ftp://example.com/file', { kind: 'invalid' }],
    ['javascript:alert(1)', { kind: 'invalid' }],
    ['data:text/html,<b>x</b>', { kind: 'invalid' }],
    ['http://', { kind: 'invalid' }],
    ['https://exa mple.com', { kind: 'invalid' }],
  ])('%j', (text, expected) => {
    expect(normalizeLinkAddress(text)).toEqual(expected);
  });
});
