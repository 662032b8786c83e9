import { describe, expect, it } from 'vitest';
import type { Item } from '../items/api';
import { buildClosingRecord, EMPTY_CLOSING, parseClosingRecord, type ClosingFields } from './closing';
import { displayTitle, linkedRecords } from './kinds';
import { buildOpeningRecord, extractOpeningNotes, replaceOpeningNotes } from './opening';
import { effectivePeriod, tomorrowOf, type ReviewSection } from './records';

const item = (id: string, title: string): Item => ({ id, type: 'action', title, status: 'open' });
const section = (key: string, items: Item[], notes?: Record<string, string>): ReviewSection => ({
  key,
  title: key,
  items,
  item_notes: notes,
});

describe('opening record', () => {
  it('with nothing in the sections and blank notes is the title line alone', () => {
    expect(buildOpeningRecord('2025-03-12', [], '  \n ', 'pt-BR')).toBe('# Abertura — 2025-03-12\n');
    expect(buildOpeningRecord('2025-03-12', undefined, '', 'en')).toBe('# Day opening — 2025-03-12\n');
  });

  it('writes the sections in record order whatever order they came in, with notes last and trimmed', () => {
    const sections = [
      section('inbox', [item('c1', 'a'), item('c2', 'b'), item('c3', 'c')]),
      section('focus', [item('a1', '  Ligar   para\tAna ')]),
      section('projects', [item('p1', 'Mudança')], { p1: ' sem  Next ' }),
      section('goals', [item('g1', 'Correr 10 km')]),
      section('due', []),
    ];
    expect(buildOpeningRecord('2025-03-12', sections, '\n\n Risco: chuva \n\n', 'pt-BR')).toBe(
      [
        '# Abertura — 2025-03-12',
        '',
        '## Goals — revisar primeiro',
        '',
        '- Correr 10 km',
        '',
        '## Projetos que precisam de atenção',
        '',
        '- Mudança (sem Next)',
        '',
        '## Foco — até três ações',
        '',
        '- Ligar para Ana',
        '',
        '## Inbox',
        '',
        '- 3 captura(s) aguardando processamento.',
        '',
        '## Notas',
        '',
        'Risco: chuva',
        '',
      ].join('\n'),
    );
  });

  it('speaks English in the English interface', () => {
    const record = buildOpeningRecord('2025-03-12', [section('yesterday', [item('y', 'Old')])], 'n', 'en');
    expect(record).toBe("# Day opening — 2025-03-12\n\n## Previous day's open items\n\n- Old\n\n## Notes\n\nn\n");
  });

  it('gives back its own notes through the extraction', () => {
    const record = buildOpeningRecord(
      '2025-03-12',
      [section('due', [item('d', 'Pay rent')])],
      'Line one\n\nLine two',
      'en',
    );
    expect(extractOpeningNotes(record)).toBe('Line one\n\nLine two');
  });
});

describe('opening notes extraction', () => {
  it.each([
    ['blank content', '  \n', ''],
    ['a record without notes', '# Abertura — 2025-03-12\n\n## Foco — até três ações\n\n- A\n', ''],
    ['an English record without notes', '#Day opening — 2025-03-12\n\n## Focus\n\n- A', ''],
    ['plain text', 'Comprar pão\nLigar para Ana\n', 'Comprar pão\nLigar para Ana'],
    ['free text with a heading of its own', '### Ideia\nEscrever mais', 'Escrever mais'],
    [
      'a "Registro" and a "Notes" section, in order',
      '# Abertura — d\n\n## Registro\n\nprimeiro\n\n## Foco\n\n- A\n\n## Notes\n\nsegundo\n',
      'primeiro\n\n\nsegundo',
    ],
    ['a notes heading in another case, with CRLF', '## NOTAS  \r\nUm\r\nDois\r\n## Foco\r\n- A', 'Um\nDois'],
    ['an accented heading that folds to record', '## Récord\ntexto', 'texto'],
    ['a level-three notes heading is not a section', '# Abertura\n### Notas\nx', ''],
  ])('%s', (_name, content, notes) => {
    expect(extractOpeningNotes(content)).toBe(notes);
  });
});

describe('opening notes replacement', () => {
  const record = '# Abertura — 2025-03-12\n\n## Foco — até três ações\n\n- A\n';
  it.each([
    ['adds notes after the record', record, 'Nova nota', 'pt-BR', `${record}\n## Notas\n\nNova nota\n`],
    ['writes the heading in the interface language', record, ' x ', 'en', `${record}\n## Notes\n\nx\n`],
    [
      'replaces the old notes and drops what followed',
      `${record}\n## notes  \n\nvelha\n\n## Depois\n\ny\n`,
      'nova',
      'pt-BR',
      `${record}\n## Notas\n\nnova\n`,
    ],
    [
      'blank notes remove the section and everything after',
      `${record}\n## Notas\n\nvelha\n## X\n`,
      '  ',
      'pt-BR',
      record,
    ],
    ['empty content with notes is the notes block alone', '', 'só isto', 'pt-BR', '## Notas\n\nsó isto\n'],
    ['empty content and blank notes stay empty', '', '', 'en', ''],
    ['content that is only the notes block, cleared', '## Notes\n\nold\n', '', 'en', ''],
    [
      'trailing blank lines before the heading are not kept',
      'Texto\n\n\n\n## Notas\nx',
      'y',
      'pt-BR',
      'Texto\n\n## Notas\n\ny\n',
    ],
  ])('%s', (_name, content, notes, locale, expected) => {
    expect(replaceOpeningNotes(content, notes, locale)).toBe(expected);
  });

  it('round-trips through the extraction', () => {
    const written = replaceOpeningNotes(record, '  Primeira\n\nSegunda  ', 'pt-BR');
    expect(extractOpeningNotes(written)).toBe('Primeira\n\nSegunda');
  });
});

describe('closing record', () => {
  const full: ClosingFields = {
    avancou: '- Entreguei o relatório\n- Decidi o fornecedor',
    decisao: '- Mudança de escopo',
    pendentes: '- Orçamento: ligar amanhã',
    amanha: '- Foco no contrato',
    fontesOk: true,
    capturaOk: false,
  };

  it('empty content gives empty fields, and those build to the title and an unchecked closing block', () => {
    expect(parseClosingRecord('')).toEqual(EMPTY_CLOSING);
    expect(parseClosingRecord(null)).toEqual(EMPTY_CLOSING);
    expect(buildClosingRecord('2025-03-12', EMPTY_CLOSING, 'pt-BR')).toBe(
      '# Fechamento — 2025-03-12\n\n## Encerramento\n\n' +
        '- [ ] Atualizei as fontes oficiais com conclusões, próximas ações e follow-ups.\n' +
        '- [ ] Capturei pendências no inbox.\n',
    );
  });

  it('writes every field under its heading, in order', () => {
    expect(buildClosingRecord('2025-03-12', full, 'en')).toBe(
      [
        '# Day closing — 2025-03-12',
        '',
        '## What moved forward',
        '',
        full.avancou,
        '',
        '## Issue or decision',
        '',
        full.decisao,
        '',
        '## Open items',
        '',
        full.pendentes,
        '',
        '## Tomorrow',
        '',
        full.amanha,
        '',
        '## Closing',
        '',
        '- [x] I updated the sources of truth with completions, next actions and follow-ups.',
        '- [ ] I captured open items in the Inbox.',
        '',
      ].join('\n'),
    );
  });

  const variants: [string, ClosingFields][] = [
    ['everything', full],
    ['only one text', { ...EMPTY_CLOSING, pendentes: 'só isto' }],
    ['only the second check', { ...EMPTY_CLOSING, capturaOk: true }],
    ['both checks and tomorrow', { ...EMPTY_CLOSING, amanha: 'x', fontesOk: true, capturaOk: true }],
    ['texts with inner blank lines', { ...full, avancou: 'um\n\ndois', fontesOk: false, capturaOk: true }],
  ];
  it.each(
    variants.flatMap(
      ([name, fields]) =>
        [
          [`${name} (pt-BR)`, fields, 'pt-BR'],
          [`${name} (en)`, fields, 'en'],
        ] as [string, ClosingFields, string][],
    ),
  )('round-trips %s', (_name, fields, locale) => {
    expect(parseClosingRecord(buildClosingRecord('2025-03-12', fields, locale))).toEqual(fields);
  });

  it('texts are trimmed on the way in', () => {
    const written = buildClosingRecord('d', { ...EMPTY_CLOSING, decisao: '\n  mudou  \n' }, 'pt-BR');
    expect(parseClosingRecord(written).decisao).toBe('mudou');
  });

  it.each([
    ['free text without headings or checks', 'Um dia bom.\nFiz tudo.\n', { avancou: 'Um dia bom.\nFiz tudo.' }],
    ['an English heading under any interface', '## What moved forward\n\nfeito', { avancou: 'feito' }],
    [
      'a heading without accents, in lower case',
      '## o que avancou\nfeito\n## amanha\nfoco',
      { avancou: 'feito', amanha: 'foco' },
    ],
    [
      'older headings of each field',
      '## Progress\na\n## Decisões adotadas\nb\n## What needs capturing\nc\n## Intenções para amanhã\nd',
      { avancou: 'a', decisao: 'b', pendentes: 'c', amanha: 'd' },
    ],
    [
      'two sections of one field, joined by a blank line',
      '## O que aconteceu\num\n## Execução registrada\ndois',
      { avancou: 'um\n\ndois' },
    ],
    [
      'an upper-case X on "captured open items"',
      '## Closing\n- [X] I captured open items in the Inbox.',
      { capturaOk: true },
    ],
    [
      'a check line inside a field section leaves the field',
      '## Pendentes\n- [x] Capturas pendentes revisadas\n- item',
      { pendentes: '- item', capturaOk: true },
    ],
    [
      '"fontes oficiais" without a space after the hyphen',
      '## Encerramento\n-[x] Atualizei as Fontes Oficiais',
      { fontesOk: true },
    ],
    ['text before the first heading is ignored', 'preâmbulo\n## Amanhã\nfoco', { amanha: 'foco' }],
    ['an unknown section alone is not free text once a check is found', '## Outra\nx\n- [ ] capturei tudo', {}],
    ['CRLF line ends', '## Pendentes\r\na\r\nb\r\n', { pendentes: 'a\nb' }],
    ['a level-three heading stays inside the body', '## Amanhã\n### manhã\nfoco', { amanha: '### manhã\nfoco' }],
  ])('parses %s', (_name, content, expected) => {
    expect(parseClosingRecord(content)).toEqual({ ...EMPTY_CLOSING, ...expected });
  });
});

describe('review display and links', () => {
  it.each([
    [
      'an English default title in the Portuguese UI',
      { title: 'Day closing — 2025-03-12', subtype: 'daily_close', period: '2025-03-12' },
      'pt-BR',
      'Fechamento do dia — 2025-03-12',
    ],
    [
      'a Portuguese default title in the English UI',
      { title: 'Abertura do dia — 2025-03-12', subtype: 'daily_open', period: '2025-03-12' },
      'en',
      'Day opening — 2025-03-12',
    ],
    [
      'a title the user gave',
      { title: 'Meu fechamento', subtype: 'daily_close', period: '2025-03-12' },
      'en',
      'Meu fechamento',
    ],
    [
      'a review without period',
      { title: 'Day closing — 2025-03-12', subtype: 'daily_close' },
      'pt-BR',
      'Day closing — 2025-03-12',
    ],
    [
      'a default title of another period',
      { title: 'Weekly — 2025-W10', subtype: 'weekly', period: '2025-W11' },
      'pt-BR',
      'Weekly — 2025-W10',
    ],
    ['an unknown kind', { title: 'Trimestral — Q1', subtype: 'quarterly', period: 'Q1' }, 'pt-BR', 'Trimestral — Q1'],
  ])('%s', (_name, review, locale, shown) => {
    expect(displayTitle(review, locale)).toBe(shown);
  });

  it('shows the record on the other end of related and originated links only', () => {
    const links = linkedRecords('r', [
      { id: '1', kind: 'related_to', from_id: 'r', to_id: 'a', from_title: 'R', to_title: 'Ação' },
      { id: '2', kind: 'originated_from', from_id: 'p', to_id: 'r', from_title: 'Projeto', to_title: 'R' },
      { id: '3', kind: 'depends_on', from_id: 'r', to_id: 'b' },
      { id: '4', kind: 'related_to', from_id: 'r', to_id: 'c', to_title: '' },
    ]);
    expect(links).toEqual([
      { relationId: '1', kind: 'related_to', id: 'a', title: 'Ação' },
      { relationId: '2', kind: 'originated_from', id: 'p', title: 'Projeto' },
      { relationId: '4', kind: 'related_to', id: 'c', title: null },
    ]);
  });

  it('a daily review without period speaks of today in the account zone', () => {
    const late = Date.parse('2025-03-13T01:30:00Z');
    expect(effectivePeriod({}, 'America/Sao_Paulo', late)).toBe('2025-03-12');
    expect(effectivePeriod({}, 'Asia/Tokyo', late)).toBe('2025-03-13');
    expect(effectivePeriod({ period: '2025-02-28' }, 'UTC', late)).toBe('2025-02-28');
    expect(tomorrowOf({ period: '2025-02-28' }, 'UTC', late)).toBe('2025-03-01');
  });
});
