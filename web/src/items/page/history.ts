// One line of an item's history, in the reader's language.
import { translate } from '../../i18n/translate';
import { fieldLabel, historyLabel, statusLabel, typeLabel } from '../vocabulary';
import type { ItemEvent } from './model';

// Fields whose single change the service can put back.
export const REVERTIBLE_FIELDS: ReadonlySet<string> = new Set([
  'tags',
  'title',
  'due_date',
  'follow_up_date',
  'review_date',
  'focus_date',
  'waiting_since',
  'project_id',
  'goal_id',
  'outcome',
  'definition_of_done',
]);

export function canRevert(event: Pick<ItemEvent, 'kind' | 'field'>): boolean {
  if (event.kind === 'status') return true;
  return event.kind === 'updated' && typeof event.field === 'string' && REVERTIBLE_FIELDS.has(event.field);
}

// The note the service leaves on the entry an undo wrote: event ids are "E-" and a ULID
// (Crockford base-32), or a plain number in older records.
const CORRECTION_NOTE = /^Correção do evento E(?:-[0-9A-HJKMNP-TV-Z]{26}|\d+)\.$/;

const PERSON_KINDS = new Set(['people', 'person_removed']);
const ID_KINDS = new Set(['relation', 'people', 'person_removed']);

function valueText(
  event: ItemEvent,
  value: string | null | undefined,
  titles: ReadonlyMap<string, string>,
  locale: string,
): string {
  if (value === null || value === undefined) return '—';
  const field = event.field ?? '';
  if (field.endsWith('_id') || ID_KINDS.has(event.kind)) {
    const title = titles.get(value);
    if (title) return title;
    return translate(PERSON_KINDS.has(event.kind) ? 'Pessoa vinculada' : 'Registro vinculado', locale);
  }
  if (field === 'status') return statusLabel(value, locale);
  if (field === 'type') return typeLabel(value, locale);
  return value;
}

export function describeEvent(event: ItemEvent, titles: ReadonlyMap<string, string>, locale: string): string {
  if (event.kind === 'note_updated') return translate('Nota atualizada.', locale);
  const kind = historyLabel(event.kind, locale);
  let text = kind;
  if (event.field) {
    const field = fieldLabel(event.field, locale);
    if (field !== kind) text += ` · ${field}`;
  }
  const from = event.from_value ?? null;
  const to = event.to_value ?? null;
  if (from !== null || to !== null) {
    text += `: ${valueText(event, from, titles, locale)} → ${valueText(event, to, titles, locale)}`;
  }
  if (event.note) {
    const note = CORRECTION_NOTE.test(event.note) ? translate('Correção de alteração anterior.', locale) : event.note;
    text += ` — ${note}`;
  }
  return text;
}
