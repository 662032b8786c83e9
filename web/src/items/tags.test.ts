import { describe, expect, it } from 'vitest';
import { formatTags, normalizeTag, normalizeTagList } from './tags';

describe('normalizeTag', () => {
  it.each([
    ['##Casa   Nova', 'casa nova'],
    ['  #  Trabalho ', 'trabalho'],
    ['ÇÃO', 'ção'],
    // Compatibility forms fold into their plain letters.
    ['ﬁnanças', 'finanças'],
    ['Ｃasa', 'casa'],
    ['#', ''],
  ])('%j → %j', (text, expected) => expect(normalizeTag(text)).toBe(expected));
});

describe('normalizeTagList', () => {
  it('drops empties and duplicates and sorts by Portuguese collation', () => {
    expect(normalizeTagList(['Casa', 'casa', '#', 'Ética', 'zebra', 'abacate', 'Éden'])).toEqual({
      ok: true,
      value: ['abacate', 'casa', 'éden', 'ética', 'zebra'],
    });
  });

  it.each([
    ['not a list', 'Tags devem ser uma lista de nomes.'],
    [['ok', 3], 'Tags devem ser uma lista de nomes.'],
    [Array.from({ length: 21 }, (_, i) => `t${i}`), 'Use no máximo 20 tags por item.'],
    [['x'.repeat(49)], 'Cada tag pode ter até 48 caracteres.'],
  ])('refuses %j', (value, error) => expect(normalizeTagList(value)).toEqual({ ok: false, error }));

  it('accepts exactly 20 names of 48 characters, counting duplicates once', () => {
    const names = Array.from({ length: 20 }, (_, i) => `${String(i).padStart(2, '0')}${'a'.repeat(46)}`);
    const result = normalizeTagList([...names, names[0].toUpperCase()]);
    expect(result.ok && result.value.length).toBe(20);
  });

  it('shows tags with a hash, joined by a middle dot', () => {
    expect(formatTags(['a', 'b c'])).toBe('#a · #b c');
    expect(formatTags(null)).toBe('');
  });
});
