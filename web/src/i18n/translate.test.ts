import { describe, expect, it } from 'vitest';
import catalogue from './catalogue.json';
import quoted from './quoted-pairs.json';
import { patternCount, translate, translateMessage } from './translate';

const rows = catalogue as [string, string][];
const placeholders = (text: string) => (text.match(/\{\d+\}/g) ?? []).sort();

describe('translation table', () => {
  it('holds 1207 unique keys, each with an English text', () => {
    expect(rows).toHaveLength(1207);
    expect(new Set(rows.map(([key]) => key)).size).toBe(1207);
    for (const [key, english] of rows) {
      expect(typeof english, key).toBe('string');
      expect(english.length, key).toBeGreaterThan(0);
    }
  });

  it('keeps the catalogue order: every positioned row sits at its place', () => {
    for (const [row, portuguese, english] of quoted.positioned as [number, string, string][]) {
      expect(rows[row - 1], `row ${row}`).toEqual([portuguese, english]);
    }
  });

  it('has the same placeholders in both languages of every row', () => {
    const mismatched = rows.filter(([key, english]) => placeholders(key).join() !== placeholders(english).join());
    expect(mismatched).toEqual([]);
    expect(rows.filter(([key]) => placeholders(key).length > 0)).toHaveLength(129);
    expect(patternCount).toBe(129);
  });

  it('agrees with every Portuguese/English pair quoted for the product', () => {
    const table = new Map(rows);
    const disagreeing = (quoted.quoted as [string, string][]).filter(([pt, en]) => table.get(pt) !== en);
    expect(disagreeing).toEqual([]);
  });

  it('has exactly the known rows that read the same in both languages, and five multi-line rows', () => {
    expect(rows.filter(([key, english]) => key === english).map(([key]) => key)).toEqual([
      'staff',
      'Plugins',
      'Tags',
      'Inbox',
      'Next',
      'Waiting',
      'Someday',
      'Goals',
      'Goal',
      'Weekly',
      'Monthly',
      'Follow-up',
      '5. Inbox',
      'Link',
      'link',
    ]);
    expect(rows.filter(([key]) => key.includes('\n'))).toHaveLength(5);
  });
});

describe('translate', () => {
  it.each([
    ['Buscar', 'en', [], 'Search'],
    ['Buscar', 'pt-BR', [], 'Buscar'],
    ['Texto que não existe', 'en', [], 'Texto que não existe'],
    ['Texto que não existe', 'pt-BR', [], 'Texto que não existe'],
    ['{0} ações abertas', 'en', [3], '3 open actions'],
    ['{0} ações abertas', 'en', [], '{0} open actions'],
    ['{0} ações abertas', 'en', [null], '{0} open actions'],
    ['{0} ações abertas', 'pt-BR', [3], '3 ações abertas'],
    ['{0} capturas · {1} atrasados', 'en', [2], '2 captures · {1} overdue items'],
    ['Buscar', 'fr', [], 'Search'],
  ] as [string, string, unknown[], string][])('%s in %s %j → %s', (key, locale, args, expected) => {
    expect(translate(key, locale, ...args)).toBe(expected);
  });
});

describe('translateMessage', () => {
  it.each([
    ['Erro 503.', 'en', 'Error 503.'],
    ['Erro 503.', 'pt-BR', 'Erro 503.'],
    ['Invalid API path.', 'en', 'Invalid API path.'],
    ['Captura não encontrada.', 'en', 'Capture not found.'],
    // "foco em {0}" comes before "foco {0}" in the table, so it wins.
    ['foco em Ana', 'en', 'focus on Ana'],
    ['foco Ana', 'en', 'focus Ana'],
    // Placeholders may move: English puts them in another order.
    ['Relação não importada (A → B): motivo', 'en', 'Link not imported (A → B): motivo'],
    [
      'Pessoa "Ana" conciliada com "Ana Souza" já existente.',
      'en',
      'Person "Ana" matched to existing person "Ana Souza".',
    ],
    // Regular-expression characters in keys are literal.
    ['- [x] T — 2026-01-02 | Concluída: hoje', 'en', '- [x] T — 2026-01-02 | Completed: hoje'],
    ['Erro 503. extra', 'en', 'Erro 503. extra'],
  ])('%j in %s → %j', (message, locale, expected) => {
    expect(translateMessage(message, locale)).toBe(expected);
  });

  it('captures values across line breaks and matches the whole message', () => {
    expect(translateMessage('## Notas\n\nprimeira linha\nsegunda\n\nterceira', 'en')).toBe(
      '## Notes\n\nprimeira linha\nsegunda\n\nterceira',
    );
    // The variant with a trailing line break is a separate, later row; the lazy
    // group of the earlier row still reaches the end because matching is anchored.
    expect(translateMessage('## Notas\n\nx\n', 'en')).toBe('## Notes\n\nx\n');
  });

  it('translates the multi-line rows by exact lookup', () => {
    expect(translateMessage('### Assunto\n\n- decisão\n- ponto pendente', 'en')).toBe(
      '### Topic\n\n- decision\n- open point',
    );
  });
});
