// Shared pieces of the daily records: the review read, the effective period, text folding.
import type { Item } from '../items/api';
import { addDays, todayIn } from '../items/dates';
import type { Relation } from './kinds';

export interface ReviewSection {
  key: string;
  title: string;
  hint?: string | null;
  items: Item[];
  item_notes?: Record<string, string> | null;
  people?: { id?: string; title: string }[] | null;
}

export interface Review extends Item {
  period?: string | null;
  snapshot?: string | null;
  source_kind?: string | null;
  source_ref?: string | null;
  relations?: Relation[] | null;
}

export interface ReviewRead {
  review: Review;
  sections: ReviewSection[];
}

export function sectionItems(sections: ReviewSection[] | null | undefined, key: string): Item[] {
  return sections?.find((section) => section.key === key)?.items ?? [];
}

export function sectionOf(sections: ReviewSection[] | null | undefined, key: string): ReviewSection | undefined {
  return sections?.find((section) => section.key === key);
}

/** The day a daily review speaks of: its period, or today in the account's zone. */
export function effectivePeriod(review: { period?: string | null }, timeZone: string, now: number = Date.now()) {
  return review.period || todayIn(timeZone, now);
}

export function tomorrowOf(review: { period?: string | null }, timeZone: string, now: number = Date.now()) {
  return addDays(effectivePeriod(review, timeZone, now), 1);
}

/** Accents off, lower case, trimmed: headings match whatever language or case they were written in. */
export function foldText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().trim();
}

export const collapseSpaces = (text: string) => text.replace(/\s+/g, ' ').trim();

// "## Title": a level-two heading, never a deeper one.
export const LEVEL_TWO = /^##[ \t]+(.*?)[ \t]*$/;
