import { describe, expect, it } from 'vitest';
import { decisionsFor } from './DayClosing';

describe('decisions offered for an open item of the day', () => {
  it.each([
    ['action', ['tomorrow', 'waiting', 'someday', 'cancel']],
    ['waiting', ['tomorrow', 'waiting', 'someday', 'cancel']],
    ['meeting', ['someday', 'cancel']],
    ['agenda', ['someday', 'cancel']],
    ['project', ['tomorrow', 'cancel']],
    ['goal', ['tomorrow', 'cancel']],
    ['someday', ['tomorrow', 'someday', 'cancel']],
  ])('%s', (type, decisions) => {
    expect(decisionsFor(type)).toEqual(decisions);
  });
});
