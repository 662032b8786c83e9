// The day opening record: built from the service's sections and the notes, and the notes
// read back out of (and written back into) a stored record.
import { translate } from '../i18n/translate';
import { collapseSpaces, foldText, LEVEL_TWO, sectionOf, type ReviewSection } from './records';

// Sections written into the record, in this order, with their headings.
export const OPENING_BLOCKS: [string, string][] = [
  ['goals', 'Goals — revisar primeiro'],
  ['due', 'Prazos de hoje e vencidos'],
  ['follow_ups', 'Follow-ups de hoje e vencidos'],
  ['meetings', 'Reuniões de hoje'],
  ['agendas', 'Pautas das pessoas de hoje'],
  ['projects', 'Projetos que precisam de atenção'],
  ['focus', 'Foco — até três ações'],
  ['yesterday', 'Pendências do dia anterior'],
];

export function buildOpeningRecord(
  period: string,
  sections: ReviewSection[] | null | undefined,
  notes: string,
  locale: string,
): string {
  const blocks = [translate('# Abertura — {0}', locale, period)];
  for (const [key, heading] of OPENING_BLOCKS) {
    const section = sectionOf(sections, key);
    const items = section?.items ?? [];
    if (items.length === 0) continue;
    const lines = items.map((item) => {
      const note = section?.item_notes?.[item.id];
      const title = collapseSpaces(item.title ?? '');
      return note && collapseSpaces(note) ? `- ${title} (${collapseSpaces(note)})` : `- ${title}`;
    });
    blocks.push(`## ${translate(heading, locale)}\n\n${lines.join('\n')}`);
  }
  const inbox = sectionOf(sections, 'inbox')?.items ?? [];
  if (inbox.length > 0) {
    blocks.push(translate('## Inbox\n\n- {0} captura(s) aguardando processamento.', locale, inbox.length));
  }
  if (notes.trim()) blocks.push(`## ${translate('Notas', locale)}\n\n${notes.trim()}`);
  return `${blocks.join('\n\n')}\n`;
}

const NOTE_TITLES = new Set(['notas', 'registro', 'notes', 'record']);
const ANY_HEADING = /^#{1,6} /;
const OPENING_TITLE = /^#\s*(abertura|day opening)/i;

/** The notes of an opening: its notes sections, or free text that is not a record at all. */
export function extractOpeningNotes(content: string | null | undefined): string {
  const text = (content ?? '').replace(/\r\n/g, '\n');
  if (!text.trim()) return '';
  const lines = text.split('\n');
  const collected: string[] = [];
  let found = false;
  let inside = false;
  for (const line of lines) {
    const heading = LEVEL_TWO.exec(line);
    if (heading) {
      inside = NOTE_TITLES.has(foldText(heading[1]));
      found = found || inside;
      continue;
    }
    if (inside) collected.push(line);
  }
  if (found) return collected.join('\n').trim();
  if (lines.some((line) => OPENING_TITLE.test(line))) return '';
  return lines
    .filter((line) => !ANY_HEADING.test(line))
    .join('\n')
    .trim();
}

const NOTES_HEADING = /^## (notas|notes)[ \t]*$/i;

/** The record with its notes section replaced; whatever followed the old notes goes with them. */
export function replaceOpeningNotes(content: string | null | undefined, notes: string, locale: string): string {
  const lines = (content ?? '').replace(/\r\n/g, '\n').split('\n');
  const at = lines.findIndex((line) => NOTES_HEADING.test(line));
  const prefix = (at < 0 ? lines : lines.slice(0, at)).join('\n').trimEnd();
  if (!notes.trim()) return prefix ? `${prefix}\n` : '';
  const block = `## ${translate('Notas', locale)}\n\n${notes.trim()}\n`;
  return prefix ? `${prefix}\n\n${block}` : block;
}
