// Which click a key plays: the slot of the recording and the playback rate.

/** Slot starts in seconds within the recording; slot k runs from entry k to entry k + 1. */
export const SAMPLE_BOUNDARIES: readonly number[] = [
  0, 0.25, 0.376961451, 0.474761905, 0.692086168, 0.9330839, 1.049047619, 1.159229025, 1.27521542, 1.403968254,
  1.512947846, 1.631111111, 1.747301587, 1.884603175, 2.00537415, 2.11138322, 2.189818594, 2.390612245, 2.500997732,
  2.654897959, 2.856258503, 2.989206349, 3.146462585, 3.260022676,
];

const range = (prefix: string, names: string) => Array.from(names, (name) => `${prefix}${name}`);

/** Physical key codes in a fixed order; a key's place picks its slot and pitch. */
export const KEY_CODES: readonly string[] = [
  ...range('Key', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'),
  ...range('Digit', '0123456789'),
  'Space',
  'Backspace',
  'Delete',
  'Enter',
  'Minus',
  'Equal',
  'BracketLeft',
  'BracketRight',
  'Backslash',
  'Semicolon',
  'Quote',
  'Comma',
  'Period',
  'Slash',
  'Backquote',
  'IntlBackslash',
  'IntlRo',
  'IntlYen',
  ...range('Numpad', '0123456789'),
  'NumpadDecimal',
  'NumpadAdd',
  'NumpadSubtract',
  'NumpadMultiply',
  'NumpadDivide',
  'NumpadEnter',
  'NumpadEqual',
  'NumpadComma',
];

const KEY_POSITION = new Map(KEY_CODES.map((code, index) => [code, index]));

/** 32-bit FNV-1a over the text's code points. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (const character of text) {
    hash ^= character.codePointAt(0) ?? 0;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export interface Click {
  sample: number;
  rate: number;
}

/**
 * The slot and rate for a key code among `count` slots. Known keys walk the slots in
 * order and, once past them, repeat a semitone lower, then higher, then two lower…;
 * anything else is spread by hash over the slots at a rate near 1.
 */
export function clickFor(code: string, count: number): Click | null {
  if (count <= 0) return null;
  const position = KEY_POSITION.get(code);
  if (position !== undefined) {
    const round = Math.floor(position / count);
    const shift = round % 2 === 0 ? round / 2 : -Math.ceil(round / 2);
    return { sample: position % count, rate: 2 ** (shift / 12) };
  }
  const hash = fnv1a(code);
  return { sample: hash % count, rate: 0.94 + (0.12 * hash) / 4294967295 };
}

// Shifted characters share the key of their unshifted one.
const PUNCTUATION: Record<string, string> = {
  ' ': 'Space',
  '-': 'Minus',
  _: 'Minus',
  '=': 'Equal',
  '+': 'Equal',
  '[': 'BracketLeft',
  '{': 'BracketLeft',
  ']': 'BracketRight',
  '}': 'BracketRight',
  '\\': 'Backslash',
  '|': 'Backslash',
  ';': 'Semicolon',
  ':': 'Semicolon',
  "'": 'Quote',
  '"': 'Quote',
  ',': 'Comma',
  '<': 'Comma',
  '.': 'Period',
  '>': 'Period',
  '/': 'Slash',
  '?': 'Slash',
  '`': 'Backquote',
  '~': 'Backquote',
  '!': 'Digit1',
  '@': 'Digit2',
  '#': 'Digit3',
  $: 'Digit4',
  '%': 'Digit5',
  '^': 'Digit6',
  '&': 'Digit7',
  '*': 'Digit8',
  '(': 'Digit9',
  ')': 'Digit0',
};

/** The key code a typed character most likely came from; unknown characters stand for themselves. */
export function codeOfCharacter(character: string): string {
  const plain = character
    .normalize('NFD')
    .replace(/\p{Mn}/gu, '')
    .toUpperCase();
  if (/^[A-Z]$/.test(plain)) return `Key${plain}`;
  if (/^[0-9]$/.test(plain)) return `Digit${plain}`;
  return PUNCTUATION[character] ?? character;
}

/** The physical code of a key press, or one derived from what it typed. */
export function codeOfKey(event: { code?: string; key: string }): string {
  if (event.code && event.code !== 'Unidentified') return event.code;
  // Named keys ("Backspace", "Enter") pass through unchanged and so match their codes.
  return codeOfCharacter(event.key);
}

/** Frame ranges of the slots in a recording of `frames` frames at `sampleRate`. */
export function sampleRanges(
  frames: number,
  sampleRate: number,
  boundaries: readonly number[] = SAMPLE_BOUNDARIES,
): { start: number; end: number }[] {
  const ranges: { start: number; end: number }[] = [];
  for (let k = 0; k + 1 < boundaries.length; k += 1) {
    const start = Math.round(boundaries[k] * sampleRate);
    const end = Math.round(boundaries[k + 1] * sampleRate);
    if (end > frames + 1 || end <= start) continue;
    ranges.push({ start, end: Math.min(end, frames) });
  }
  return ranges;
}
