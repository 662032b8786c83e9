// @vitest-environment node
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { clickFor, codeOfCharacter, codeOfKey, fnv1a, KEY_CODES, SAMPLE_BOUNDARIES, sampleRanges } from './clicks';

const semitone = 2 ** (1 / 12);

describe('key table and pitch', () => {
  it('holds 72 distinct codes in their fixed order', () => {
    expect(KEY_CODES).toHaveLength(72);
    expect(new Set(KEY_CODES).size).toBe(72);
    expect([KEY_CODES[0], KEY_CODES[25], KEY_CODES[26], KEY_CODES[35], KEY_CODES[36], KEY_CODES[53]]).toEqual([
      'KeyA',
      'KeyZ',
      'Digit0',
      'Digit9',
      'Space',
      'IntlYen',
    ]);
    expect([KEY_CODES[54], KEY_CODES[63], KEY_CODES[64], KEY_CODES[71]]).toEqual([
      'Numpad0',
      'Numpad9',
      'NumpadDecimal',
      'NumpadComma',
    ]);
  });

  // Position k of the table with 23 samples: slot k mod 23, pitch 0, −1, +1, −2 semitones by round.
  it.each([
    ['KeyA', 0, 0, 1],
    ['KeyW', 22, 22, 1],
    ['KeyX', 23, 0, 1 / semitone],
    ['Delete', 38, 15, 1 / semitone],
    ['Minus', 40, 17, 1 / semitone],
    ['Quote', 46, 0, semitone],
    ['Numpad2', 56, 10, semitone],
    ['NumpadAdd', 65, 19, semitone],
    ['NumpadDivide', 68, 22, semitone],
    ['NumpadEnter', 69, 0, 1 / semitone ** 2],
    ['NumpadComma', 71, 2, 1 / semitone ** 2],
  ])('%s (position %i) plays slot %i', (code, position, sample, rate) => {
    expect(KEY_CODES.indexOf(code)).toBe(position);
    const click = clickFor(code, 23);
    expect(click?.sample).toBe(sample);
    expect(click?.rate).toBeCloseTo(rate, 12);
  });

  it('walks fewer slots with the same rule, and has nothing to play with none', () => {
    expect(clickFor('KeyB', 2)).toEqual({ sample: 1, rate: 1 });
    expect(clickFor('KeyC', 2)?.rate).toBeCloseTo(1 / semitone, 12);
    expect(clickFor('KeyE', 2)?.rate).toBeCloseTo(semitone, 12);
    expect(clickFor('KeyH', 2)).toMatchObject({ sample: 1 });
    expect(clickFor('KeyH', 2)?.rate).toBeCloseTo(1 / semitone ** 2, 12);
    expect(clickFor('KeyA', 0)).toBeNull();
    expect(clickFor('ß', 0)).toBeNull();
  });
});

describe('hash rule', () => {
  it.each([
    ['', 2166136261],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j', (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it('hashes code points, not UTF-16 halves', () => {
    // One step over U+1F600, then the prime: differs from hashing the two surrogates.
    const expected = Math.imul((2166136261 ^ 0x1f600) >>> 0, 16777619) >>> 0;
    expect(fnv1a('😀')).toBe(expected);
  });

  it.each(['ß', 'Unidentified', 'MediaPlayPause', '€', 'ç̈'])(
    '%j outside the table plays by hash near rate 1',
    (code) => {
      const hash = fnv1a(code);
      const click = clickFor(code, 23);
      expect(click?.sample).toBe(hash % 23);
      expect(click?.rate).toBeCloseTo(0.94 + (0.12 * hash) / 4294967295, 12);
      expect(click!.rate).toBeGreaterThanOrEqual(0.94);
      expect(click!.rate).toBeLessThanOrEqual(1.06);
    },
  );
});

describe('key code of a press', () => {
  it.each([
    ['a', 'KeyA'],
    ['Z', 'KeyZ'],
    ['é', 'KeyE'],
    ['Ç', 'KeyC'],
    ['7', 'Digit7'],
    [' ', 'Space'],
    ['_', 'Minus'],
    ['+', 'Equal'],
    ['{', 'BracketLeft'],
    ['}', 'BracketRight'],
    ['|', 'Backslash'],
    [':', 'Semicolon'],
    ['"', 'Quote'],
    ['<', 'Comma'],
    ['>', 'Period'],
    ['?', 'Slash'],
    ['~', 'Backquote'],
    ['!', 'Digit1'],
    ['@', 'Digit2'],
    ['#', 'Digit3'],
    ['$', 'Digit4'],
    ['%', 'Digit5'],
    ['^', 'Digit6'],
    ['&', 'Digit7'],
    ['*', 'Digit8'],
    ['(', 'Digit9'],
    [')', 'Digit0'],
    ['ß', 'ß'],
    ['€', '€'],
  ])('%j types on %s', (character, code) => {
    expect(codeOfCharacter(character)).toBe(code);
  });

  it('prefers the physical code; named keys keep their names', () => {
    expect(codeOfKey({ code: 'KeyQ', key: 'a' })).toBe('KeyQ');
    expect(codeOfKey({ code: 'Unidentified', key: 'ã' })).toBe('KeyA');
    expect(codeOfKey({ code: '', key: 'Backspace' })).toBe('Backspace');
    expect(codeOfKey({ key: 'Enter' })).toBe('Enter');
  });
});

describe('slots of the recording', () => {
  it('cuts at the rounded boundaries, trims an end just past the file, skips what lies beyond', () => {
    const full = sampleRanges(143767, 44100);
    expect(full).toHaveLength(23);
    expect(full[0]).toEqual({ start: 0, end: 11025 });
    expect(full[1]).toEqual({ start: 11025, end: Math.round(0.376961451 * 44100) });
    expect(full[22].end).toBe(143767);
    // One frame short: the last end is one past the file and is cut to it.
    expect(sampleRanges(143766, 44100)[22]).toEqual({ start: full[22].start, end: 143766 });
    // Two frames short: the last slot is past the file and is skipped.
    expect(sampleRanges(143765, 44100)).toHaveLength(22);
    // Boundaries that do not advance give no slot.
    expect(sampleRanges(100, 10, [0, 1, 1, 2])).toEqual([
      { start: 0, end: 10 },
      { start: 10, end: 20 },
    ]);
  });

  const wav = readFileSync(fileURLToPath(new URL('./assets/capture-key-clicks-full.wav', import.meta.url)));

  it('is 16-bit mono PCM at 44 100 Hz and as long as the last boundary', () => {
    expect(wav.toString('ascii', 0, 4)).toBe('RIFF');
    expect(wav.toString('ascii', 8, 12)).toBe('WAVE');
    expect(wav.readUInt16LE(20)).toBe(1);
    expect(wav.readUInt16LE(22)).toBe(1);
    expect(wav.readUInt32LE(24)).toBe(44100);
    expect(wav.readUInt16LE(34)).toBe(16);
    expect(wav.toString('ascii', 36, 40)).toBe('data');
    const frames = wav.readUInt32LE(40) / 2;
    expect(frames).toBe(Math.round(SAMPLE_BOUNDARIES[23] * 44100));
    expect(sampleRanges(frames, 44100)).toHaveLength(23);
  });

  it('holds one distinct click at the start of every slot and silence at every slot end', () => {
    const frames = wav.readUInt32LE(40) / 2;
    const at = (frame: number) => wav.readInt16LE(44 + frame * 2) / 32768;
    const shapes: string[] = [];
    for (const { start, end } of sampleRanges(frames, 44100)) {
      let peak = 0;
      let peakAt = start;
      for (let frame = start; frame < end; frame += 1) {
        if (Math.abs(at(frame)) > peak) {
          peak = Math.abs(at(frame));
          peakAt = frame;
        }
      }
      expect(peak).toBeGreaterThan(0.3);
      // The click starts at once: its loudest moment within 10 ms of the slot start.
      expect(peakAt - start).toBeLessThan(441);
      expect(at(start)).toBe(0);
      expect(at(end - 1)).toBe(0);
      shapes.push(Array.from({ length: 64 }, (_, i) => at(start + 40 + i).toFixed(3)).join());
    }
    expect(new Set(shapes).size).toBe(23);
  });
});
