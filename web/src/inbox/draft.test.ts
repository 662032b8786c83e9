import { describe, expect, it } from 'vitest';
import type { Item } from '../items/api';
import { draftItem, foldPeople, initialDraft, withDestination, type Draft, type Suggestion } from './draft';

const today = '2025-03-12';
const capture = (fields: Partial<Item> = {}): Item => ({
  id: 'c1',
  type: 'capture',
  title: 'Ana sends the contract',
  status: 'inbox',
  content: 'Ana sends the contract by friday\nsecond line',
  tags: ['work'],
  due_date: '2025-03-20',
  people: [],
  ...fields,
});
const link = (person_id: string, role: string) => ({ person_id, role });

describe('the first draft', () => {
  it.each<[string, Suggestion | null, Partial<Item>, Partial<Draft>]>([
    [
      'a failed suggestion gives the defaults',
      null,
      {},
      { type: 'action', title: 'Ana sends the contract', dueDate: '2025-03-20', waitingSince: null, personId: null },
    ],
    [
      'the suggestion’s type, title and date win',
      { type: 'project', title: 'Contract signed', due_date: '2025-04-01' },
      {},
      { type: 'project', title: 'Contract signed', dueDate: '2025-04-01' },
    ],
    [
      'an empty suggested title or date falls back to the capture’s',
      { type: 'someday', title: '  ', due_date: null },
      {},
      { type: 'someday', title: 'Ana sends the contract', dueDate: '2025-03-20' },
    ],
    ['a type that is no destination gives action', { type: 'goal' }, {}, { type: 'action' }],
    [
      'waiting starts today with the suggested person',
      { type: 'waiting', person_id: 'p-ana' },
      { people: [link('p-bob', 'responsible')] },
      { type: 'waiting', waitingSince: today, personId: 'p-ana' },
    ],
    [
      'waiting without a suggested person takes the capture’s only owner',
      { type: 'waiting' },
      { people: [link('p-bob', 'responsible'), link('p-eva', 'involved')] },
      { personId: 'p-bob' },
    ],
    [
      'two owners: nobody is chosen',
      { type: 'waiting' },
      { people: [link('p-bob', 'responsible'), link('p-eva', 'responsible')] },
      { personId: null },
    ],
    [
      'agenda takes only the suggested person, never the capture’s owner',
      { type: 'agenda' },
      { people: [link('p-bob', 'responsible')] },
      { type: 'agenda', personId: null, waitingSince: null },
    ],
    ['a person suggested for an action is not kept', { type: 'action', person_id: 'p-ana' }, {}, { personId: null }],
  ])('%s', (_name, suggestion, fields, expected) => {
    const draft = initialDraft(capture(fields), suggestion, today);
    expect(draft).toMatchObject(expected);
    expect(draft).toMatchObject({ tags: ['work'], followUpDate: null, outcome: '' });
  });
});

describe('changing the destination', () => {
  it('keeps title, tags, due and follow-up dates; a project sends only the due date', () => {
    const subject = capture();
    const waiting = withDestination(initialDraft(subject, null, today), 'waiting', subject, null, today);
    const edited: Draft = { ...waiting, title: 'Signed contract', tags: ['legal'], followUpDate: '2025-03-15' };
    const project = withDestination(edited, 'project', subject, null, today);
    expect(project).toMatchObject({
      type: 'project',
      title: 'Signed contract',
      tags: ['legal'],
      dueDate: '2025-03-20',
      followUpDate: '2025-03-15',
    });
    const sent = draftItem(project, subject);
    expect(sent).toMatchObject({ due_date: '2025-03-20', follow_up_date: null, waiting_since: null });
    expect('outcome' in sent).toBe(false);
  });

  it('fills what waiting and agenda need, keeps a date or person already there', () => {
    const subject = capture({ people: [link('p-bob', 'responsible')] });
    const suggestion = { type: 'action', person_id: 'p-ana' };
    const start = initialDraft(subject, suggestion, today);
    expect(withDestination(start, 'waiting', subject, suggestion, today)).toMatchObject({
      waitingSince: today,
      personId: 'p-ana',
    });
    expect(withDestination(start, 'waiting', subject, null, today).personId).toBe('p-bob');
    expect(withDestination(start, 'agenda', subject, null, today).personId).toBeNull();
    const chosen = { ...start, type: 'waiting' as const, waitingSince: '2025-01-01', personId: 'p-eva' };
    expect(withDestination(chosen, 'agenda', subject, suggestion, today).personId).toBe('p-eva');
    expect(withDestination({ ...chosen, type: 'note' }, 'waiting', subject, null, today).waitingSince).toBe(
      '2025-01-01',
    );
  });

  it('the same destination changes nothing; with no draft a fresh one comes from the capture', () => {
    const subject = capture();
    const draft = { ...initialDraft(subject, null, today), title: 'Mine' };
    expect(withDestination(draft, 'action', subject, null, today)).toBe(draft);
    expect(withDestination(null, 'meeting', subject, { type: 'waiting', title: 'Other' }, today)).toEqual({
      type: 'meeting',
      title: 'Ana sends the contract',
      tags: ['work'],
      dueDate: '2025-03-20',
      followUpDate: null,
      waitingSince: null,
      outcome: '',
      personId: null,
    });
  });
});

describe('the item sent', () => {
  const base = (fields: Partial<Draft>): Draft => ({
    type: 'action',
    title: 'Title',
    tags: ['t'],
    dueDate: '2025-03-20',
    followUpDate: '2025-03-14',
    waitingSince: '2025-03-12',
    outcome: ' Contract signed ',
    personId: null,
    ...fields,
  });

  it.each<[Draft['type'], string | null, string | null, string | null, string | undefined]>([
    ['action', '2025-03-20', null, null, undefined],
    ['waiting', '2025-03-20', '2025-03-14', '2025-03-12', undefined],
    ['project', '2025-03-20', null, null, 'Contract signed'],
    ['meeting', '2025-03-20', null, null, undefined],
    ['someday', null, null, null, undefined],
    ['agenda', null, null, null, undefined],
    ['reference', null, null, null, undefined],
    ['note', null, null, null, undefined],
  ])('%s keeps only its own dates', (type, due, followUp, since, outcome) => {
    const sent = draftItem(base({ type }), capture());
    expect(sent).toMatchObject({ type, due_date: due, follow_up_date: followUp, waiting_since: since, tags: ['t'] });
    expect(sent.outcome).toBe(outcome);
    expect(sent.content).toBe('Ana sends the contract by friday\nsecond line');
  });

  it('a blank title sends the capture’s; a blank outcome is left out', () => {
    const sent = draftItem(base({ type: 'project', title: '   ', outcome: '  ' }), capture());
    expect(sent.title).toBe('Ana sends the contract');
    expect('outcome' in sent).toBe(false);
    expect(draftItem(base({ title: '  Call Ana ' }), capture()).title).toBe('Call Ana');
  });
});

describe('people folding', () => {
  const people = [link('p-bob', 'responsible'), link('p-eva', 'requester'), link('p-ana', 'involved')];
  it.each<[string, Partial<Draft>, { id: string; role: string }[]]>([
    [
      'waiting with another person: only the chosen one is responsible, other links stay',
      { type: 'waiting', personId: 'p-zoe' },
      [
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
        { id: 'p-zoe', role: 'responsible' },
      ],
    ],
    [
      'waiting with the capture’s own owner keeps one responsible entry',
      { type: 'waiting', personId: 'p-bob' },
      [
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
        { id: 'p-bob', role: 'responsible' },
      ],
    ],
    [
      'waiting with nobody chosen keeps every link',
      { type: 'waiting', personId: null },
      [
        { id: 'p-bob', role: 'responsible' },
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
      ],
    ],
    [
      'agenda adds the chosen person as involved',
      { type: 'agenda', personId: 'p-eva' },
      [
        { id: 'p-bob', role: 'responsible' },
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
        { id: 'p-eva', role: 'involved' },
      ],
    ],
    [
      'agenda with a person already involved adds nothing',
      { type: 'agenda', personId: 'p-ana' },
      [
        { id: 'p-bob', role: 'responsible' },
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
      ],
    ],
    [
      'a person left in the draft from waiting is not sent for a project',
      { type: 'project', personId: 'p-zoe' },
      [
        { id: 'p-bob', role: 'responsible' },
        { id: 'p-eva', role: 'requester' },
        { id: 'p-ana', role: 'involved' },
      ],
    ],
  ])('%s', (_name, fields, expected) => {
    const draft = { ...initialDraft(capture(), null, today), ...fields };
    expect(foldPeople(draft, capture({ people }))).toEqual(expected);
    expect(draftItem(draft, capture({ people })).people).toEqual(expected);
  });

  it('a capture without people sends only the chosen person', () => {
    const draft = { ...initialDraft(capture(), null, today), type: 'waiting' as const, personId: 'p-ana' };
    expect(foldPeople(draft, capture({ people: null }))).toEqual([{ id: 'p-ana', role: 'responsible' }]);
  });
});
