// The day closing record: four short texts and two checks, written as Markdown and read back
// from whatever was stored (either language, older headings, free text).
import { translate } from '../i18n/translate';
import { foldText, LEVEL_TWO } from './records';

export interface ClosingFields {
  avancou: string;
  decisao: string;
  pendentes: string;
  amanha: string;
  fontesOk: boolean;
  capturaOk: boolean;
}

export type ClosingText = 'avancou' | 'decisao' | 'pendentes' | 'amanha';

export const EMPTY_CLOSING: ClosingFields = {
  avancou: '',
  decisao: '',
  pendentes: '',
  amanha: '',
  fontesOk: false,
  capturaOk: false,
};

// The heading each field is written under, in record order.
export const CLOSING_HEADINGS: [ClosingText, string][] = [
  ['avancou', 'O que avançou'],
  ['decisao', 'Issue ou decisão'],
  ['pendentes', 'Pendentes'],
  ['amanha', 'Amanhã'],
];

export const FONTES_LINE = '- [{0}] Atualizei as fontes oficiais com conclusões, próximas ações e follow-ups.';
export const CAPTURA_LINE = '- [{0}] Capturei pendências no inbox.';

export function buildClosingRecord(period: string, fields: ClosingFields, locale: string): string {
  const blocks = [translate('# Fechamento — {0}', locale, period)];
  for (const [key, heading] of CLOSING_HEADINGS) {
    const text = fields[key].trim();
    if (text) blocks.push(`## ${translate(heading, locale)}\n\n${text}`);
  }
  const box = (on: boolean) => (on ? 'x' : ' ');
  blocks.push(
    `## ${translate('Encerramento', locale)}\n\n${translate(FONTES_LINE, locale, box(fields.fontesOk))}\n${translate(
      CAPTURA_LINE,
      locale,
      box(fields.capturaOk),
    )}`,
  );
  return `${blocks.join('\n\n')}\n`;
}

// Headings older records and other languages used for each field.
const FIELD_TITLES: [ClosingText, string[]][] = [
  [
    'avancou',
    [
      'O que avançou',
      'O que aconteceu',
      'Execução registrada',
      'Avançou',
      'What moved forward',
      'What happened',
      'Progress',
    ],
  ],
  [
    'decisao',
    [
      'Issue ou decisão',
      'Issue or decision',
      'Decisions',
      'What changed',
      'Decisões',
      'Decisões adotadas',
      'O que mudou',
      'Processamento do inbox',
    ],
  ],
  [
    'pendentes',
    [
      'Open items',
      'What remains open',
      'What needs capturing',
      'Pendentes',
      'O que ficou aberto',
      'O que falta capturar',
    ],
  ],
  ['amanha', ['Tomorrow', 'Amanhã', 'Intenções para amanhã', 'Para amanhã']],
];
const FIELD_OF = new Map<string, ClosingText>(
  FIELD_TITLES.flatMap(([field, titles]) => titles.map((title) => [foldText(title), field] as const)),
);

const TASK_LINE = /^-\s*\[([ xX])\]\s*(.*)$/;

function checkOf(line: string): { field: 'fontesOk' | 'capturaOk'; on: boolean } | null {
  const match = TASK_LINE.exec(line.trim());
  if (!match) return null;
  const text = foldText(match[2]);
  const on = match[1] !== ' ';
  if (text.includes('fontes oficiais') || text.includes('sources of truth')) return { field: 'fontesOk', on };
  if (['capturei', 'capturas pendentes', 'captured open items'].some((word) => text.includes(word))) {
    return { field: 'capturaOk', on };
  }
  return null;
}

export function parseClosingRecord(content: string | null | undefined): ClosingFields {
  const text = (content ?? '').replace(/\r\n/g, '\n');
  const fields: ClosingFields = { ...EMPTY_CLOSING };
  if (!text.trim()) return fields;

  const sections: { title: string; lines: string[] }[] = [];
  for (const line of text.split('\n')) {
    const heading = LEVEL_TWO.exec(line);
    if (heading) sections.push({ title: heading[1], lines: [] });
    else sections.at(-1)?.lines.push(line);
  }

  const bodies = new Map<ClosingText, string[]>();
  let matched = false;
  let checked = false;
  for (const section of sections) {
    const body: string[] = [];
    for (const line of section.lines) {
      const check = checkOf(line);
      if (!check) {
        body.push(line);
        continue;
      }
      checked = true;
      fields[check.field] = check.on;
    }
    const field = FIELD_OF.get(foldText(section.title));
    if (!field) continue;
    matched = true;
    const trimmed = body.join('\n').trim();
    if (trimmed) bodies.set(field, [...(bodies.get(field) ?? []), trimmed]);
  }
  for (const [field, parts] of bodies) fields[field] = parts.join('\n\n');
  if (!matched && !checked) fields.avancou = text.trim();
  return fields;
}
