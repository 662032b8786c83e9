import catalogue from './catalogue.json';

export type Locale = 'en' | 'pt-BR';
export const DEFAULT_LOCALE: Locale = 'en';
export const DEFAULT_TIMEZONE = 'America/Sao_Paulo';

type Row = [string, string];

const rows = catalogue as Row[];
const english = new Map<string, string>(rows);

const PLACEHOLDER = /\{(\d+)\}/g;

interface MessagePattern {
  matcher: RegExp;
  indexes: number[];
  english: string;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
}

function buildPattern(key: string, value: string): MessagePattern | null {
  const indexes: number[] = [];
  let source = '';
  let last = 0;
  for (const match of key.matchAll(PLACEHOLDER)) {
    source += escapeRegExp(key.slice(last, match.index));
    // Lazy and across line breaks: a captured value may hold a multi-line note.
    source += '([\\s\\S]*?)';
    indexes.push(Number(match[1]));
    last = (match.index ?? 0) + match[0].length;
  }
  if (indexes.length === 0) return null;
  source += escapeRegExp(key.slice(last));
  return { matcher: new RegExp(`^${source}$`), indexes, english: value };
}

const patterns: MessagePattern[] = rows
  .map(([key, value]) => buildPattern(key, value))
  .filter((pattern): pattern is MessagePattern => pattern !== null);

export function isPortuguese(locale: string | null | undefined): boolean {
  return locale === 'pt-BR';
}

export function normalizeLocale(locale: unknown): Locale {
  return locale === 'pt-BR' ? 'pt-BR' : 'en';
}

function fill(text: string, values: (index: number) => unknown): string {
  return text.replace(PLACEHOLDER, (whole, digits: string) => {
    const value = values(Number(digits));
    return value === null || value === undefined ? whole : String(value);
  });
}

export function translate(key: string, locale: string, ...args: unknown[]): string {
  const text = isPortuguese(locale) ? key : (english.get(key) ?? key);
  if (args.length === 0) return text;
  return fill(text, (index) => args[index]);
}

export function translateMessage(message: string, locale: string): string {
  if (isPortuguese(locale)) return message;
  const exact = english.get(message);
  if (exact) return exact;
  for (const pattern of patterns) {
    const match = pattern.matcher.exec(message);
    if (!match) continue;
    const captured = new Map<number, string>();
    pattern.indexes.forEach((index, position) => {
      if (!captured.has(index)) captured.set(index, match[position + 1]);
    });
    return fill(pattern.english, (index) => captured.get(index));
  }
  return message;
}

export const catalogueSize = rows.length;
export const patternCount = patterns.length;
