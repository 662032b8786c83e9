import { describe, expect, it } from 'vitest';
import type { Item } from './api';
import { rowSummaryParts } from './summary';

const today = '2025-03-12';
const item = (fields: Partial<Item>): Item => ({ id: '1', type: 'action', title: 'T', status: 'open', ...fields });
const person = (person_id: string, name: string | null, role: string) => ({ person_id, name, role });

describe('row summary line', () => {
  it.each([
    ['active project without next action', item({ type: 'project', status: 'active' }), 'pt-BR', ['sem next']],
    [
      'active project with its next action',
      item({ type: 'project', status: 'active', next_action: { title: 'Call Bia' } }),
      'pt-BR',
      ['next: Call Bia'],
    ],
    ['paused project does not ask for a next action', item({ type: 'project', status: 'paused' }), 'pt-BR', []],
    [
      'waiting follow-up tomorrow (pt)',
      item({ type: 'waiting', follow_up_date: '2025-03-13' }),
      'pt-BR',
      ['follow-up amanhã'],
    ],
    [
      'waiting follow-up tomorrow (en)',
      item({ type: 'waiting', follow_up_date: '2025-03-13' }),
      'en',
      ['follow-up tomorrow'],
    ],
    [
      'three responsible people: two names and +1; a person in two roles named once',
      item({
        people: [
          person('a', 'Ana', 'responsible'),
          person('b', 'Bia', 'involved'),
          person('c', 'Caio', 'responsible'),
          person('a', 'Ana', 'involved'),
          person('d', 'Duda', 'responsible'),
          person('e', null, 'responsible'),
          person('f', 'Fábio', 'requester'),
        ],
      }),
      'pt-BR',
      ['Ana, Caio\u00a0+2'],
    ],
    [
      'every part in order',
      item({
        people: [person('a', 'Ana', 'responsible')],
        due_date: '2025-03-10',
        follow_up_date: '2025-03-12',
        review_date: '2025-03-20',
        focus_date: today,
        blocked: true,
        needs_review: true,
        status: 'suggested',
      }),
      'en',
      [
        'Ana',
        'due overdue 2d',
        'follow-up today',
        'review 03/20',
        'focus',
        'blocked',
        'review',
        'suggestion',
        'from the note',
      ],
    ],
    [
      'closed item: no focus mark, its status label',
      item({ status: 'done', focus_date: today }),
      'pt-BR',
      ['concluída'],
    ],
    ['dropped is not closed', item({ status: 'dropped' }), 'pt-BR', []],
  ])('%s', (_name, subject, locale, expected) => {
    const note = expected.includes('from the note') ? 'from the note' : undefined;
    expect(rowSummaryParts(subject, today, locale, note)).toEqual(expected);
  });
});
