// Tag names as the service stores them: NFKC, no leading "#", single spaces, lower case,
// unique, sorted as a Portuguese reader expects.
import type { Result } from './dates';

export const MAX_TAGS = 20;
export const MAX_TAG_LENGTH = 48;

const collator = new Intl.Collator('pt-BR');

export const compareTags = (a: string, b: string) => collator.compare(a, b);

export function normalizeTag(text: string): string {
  return text.normalize('NFKC').trim().replace(/^#+/, '').trim().replace(/\s+/g, ' ').toLocaleLowerCase('pt-BR');
}

export function normalizeTagList(value: unknown): Result<string[]> {
  if (!Array.isArray(value) || value.some((name) => typeof name !== 'string')) {
    return { ok: false, error: 'Tags devem ser uma lista de nomes.' };
  }
  const names = [...new Set((value as string[]).map(normalizeTag).filter((name) => name !== ''))];
  if (names.length > MAX_TAGS) return { ok: false, error: 'Use no máximo 20 tags por item.' };
  if (names.some((name) => name.length > MAX_TAG_LENGTH)) {
    return { ok: false, error: 'Cada tag pode ter até 48 caracteres.' };
  }
  return { ok: true, value: names.sort(compareTags) };
}

export function formatTags(tags: readonly string[] | null | undefined): string {
  return (tags ?? []).map((tag) => `#${tag}`).join(' · ');
}
