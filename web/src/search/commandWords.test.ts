import { describe, expect, it } from 'vitest';
import { commandKeyFor } from './commandWords';

describe('commandKeyFor', () => {
  it.each([
    ['processar', 'p'],
    ['process', 'p'],
    ['promover', 'p'],
    ['Promote', 'p'],
    [' concluir ', 'x'],
    ['complete', 'x'],
    ['acompanhar', 'f'],
    ['Follow Up', 'f'],
    ['descartar', null],
    ['abrir', null],
    ['', null],
    [null, null],
  ])('%j → %s', (label, key) => expect(commandKeyFor(label)).toBe(key));
});
