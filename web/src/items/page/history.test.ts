import { describe, expect, test } from 'vitest';
import { canRevert, describeEvent } from './history';
import { historyOf, notesOf, progressNote, titleMap, type ItemDetail, type ItemEvent } from './model';

const item: ItemDetail = {
  id: 'A1',
  type: 'action',
  title: 'Send the report',
  status: 'open',
  project: { id: 'P1', title: 'Quarterly close' },
  people: [{ person_id: 'U1', name: 'Ana', role: 'responsible' }],
  relations: [
    { id: 'R1', kind: 'related_to', from_id: 'A1', to_id: 'B2', from_title: 'Send the report', to_title: 'Draft' },
  ],
};
const titles = titleMap(item);
const event = (fields: Partial<ItemEvent>): ItemEvent => ({
  id: 'E-1',
  kind: 'updated',
  at: '2025-01-01T10:00:00Z',
  ...fields,
});
const ULID = '01HZX3K4M5N6P7Q8R9S0T1V2W3';

describe('history line', () => {
  test.each<[string, Partial<ItemEvent>, string, string]>([
    [
      'project set',
      { field: 'project_id', from_value: null, to_value: 'P1' },
      'pt-BR',
      'Alteração · Projeto: — → Quarterly close',
    ],
    [
      'project set, English',
      { field: 'project_id', from_value: null, to_value: 'P1' },
      'en',
      'Change · Project: — → Quarterly close',
    ],
    [
      'unknown id',
      { field: 'goal_id', from_value: 'G9', to_value: null },
      'pt-BR',
      'Alteração · Goal: Registro vinculado → —',
    ],
    [
      'status labels',
      { kind: 'status', field: 'status', from_value: 'open', to_value: 'done' },
      'pt-BR',
      'Situação: aberta → concluída',
    ],
    [
      'type labels',
      { kind: 'moved', field: 'type', from_value: 'action', to_value: 'waiting' },
      'en',
      'Move · Type: Next → Waiting',
    ],
    [
      'person by name',
      { kind: 'people', field: 'responsible', from_value: null, to_value: 'U1' },
      'pt-BR',
      'Pessoas · responsável: — → Ana',
    ],
    [
      'person unknown',
      { kind: 'person_removed', field: 'involved', from_value: 'U7', to_value: null },
      'en',
      'person_removed · involved: Linked person → —',
    ],
    [
      'relation',
      { kind: 'relation', field: 'related_to', from_value: null, to_value: 'B2' },
      'pt-BR',
      'Relações · relacionada a: — → Draft',
    ],
    [
      'plain values',
      { field: 'due_date', from_value: '2025-01-02', to_value: '2025-01-03' },
      'pt-BR',
      'Alteração · Prazo: 2025-01-02 → 2025-01-03',
    ],
    ['no values', { kind: 'created', field: null }, 'en', 'Created'],
    [
      'unknown kind and field',
      { kind: 'merged', field: 'colour', from_value: 'red', to_value: null },
      'en',
      'merged · colour: red → —',
    ],
    [
      'field label equal to kind label',
      { kind: 'focus', field: 'focus_date', to_value: '2025-02-01' },
      'pt-BR',
      'Foco: — → 2025-02-01',
    ],
    [
      'note',
      { kind: 'status', field: 'status', from_value: 'open', to_value: 'done', note: 'Concluída.' },
      'pt-BR',
      'Situação: aberta → concluída — Concluída.',
    ],
    [
      'correction, ULID',
      { field: 'title', from_value: 'b', to_value: 'a', note: `Correção do evento E-${ULID}.` },
      'en',
      'Change · Title: b → a — Correction of a previous change.',
    ],
    [
      'correction, number',
      { field: 'title', from_value: 'b', to_value: 'a', note: 'Correção do evento E42.' },
      'pt-BR',
      'Alteração · Título: b → a — Correção de alteração anterior.',
    ],
    [
      'not a correction: I in the id',
      { field: 'title', note: `Correção do evento E-${ULID.slice(0, 25)}I.` },
      'pt-BR',
      `Alteração · Título — Correção do evento E-${ULID.slice(0, 25)}I.`,
    ],
    [
      'not a correction: no final stop',
      { field: 'title', note: 'Correção do evento E42' },
      'pt-BR',
      'Alteração · Título — Correção do evento E42',
    ],
    [
      'note updated',
      { kind: 'note_updated', field: 'content', from_value: 'x', to_value: 'y', note: 'n' },
      'en',
      'Note updated.',
    ],
  ])('%s', (_name, fields, locale, expected) => {
    expect(describeEvent(event(fields), titles, locale)).toBe(expected);
  });
});

describe('undo offer', () => {
  test.each<[Partial<ItemEvent>, boolean]>([
    [{ kind: 'status', field: 'status' }, true],
    [{ kind: 'updated', field: 'due_date' }, true],
    [{ kind: 'updated', field: 'tags' }, true],
    [{ kind: 'updated', field: 'definition_of_done' }, true],
    [{ kind: 'updated', field: 'content' }, false],
    [{ kind: 'updated', field: 'source_url' }, false],
    [{ kind: 'updated', field: null }, false],
    [{ kind: 'moved', field: 'type' }, false],
    [{ kind: 'relation', field: 'due_date' }, false],
  ])('%j → %s', (fields, expected) => {
    expect(canRevert(event(fields))).toBe(expected);
  });
});

describe('notes and history split', () => {
  test('an item without notes takes its note entries as notes, and the history leaves them out', () => {
    const old: ItemDetail = {
      ...item,
      events: [
        event({ id: 'E-3', kind: 'note', note: 'second', at: '2025-01-03T00:00:00Z', actor: 'Ana' }),
        event({ id: 'E-2', kind: 'updated', field: 'title' }),
        event({ id: 'E-1', kind: 'note', note: 'first', at: '2025-01-01T00:00:00Z', actor: 'Bob' }),
      ],
    };
    expect(
      notesOf(old).map((note) => [note.id, note.content, note.created_by, note.updated_at, note.revision]),
    ).toEqual([
      ['E-3', 'second', 'Ana', '2025-01-03T00:00:00Z', 1],
      ['E-1', 'first', 'Bob', '2025-01-01T00:00:00Z', 1],
    ]);
    expect(historyOf(old).map((entry) => entry.id)).toEqual(['E-2']);
    // Notes sent with the item win over the history entries.
    expect(notesOf({ ...old, notes: [] })).toEqual([]);
  });
});

describe('progress note', () => {
  test.each([
    ['pt-BR', '  palavra \n', 'Andamento: \n\npalavra'],
    ['en', 'word', 'Progress: \n\nword'],
    ['en', '- one\n- two', 'Progress: \n\n- one\n- two'],
  ])('%s %j', (locale, markdown, expected) => {
    expect(progressNote(markdown, locale)).toBe(expected);
  });
});
