import { describe, expect, it } from 'vitest';
import { calendarWindow, canMove, clampToWindow, monthCells, monthOf, moveMonth } from './month';

describe('calendar window', () => {
  const window = calendarWindow('2026-01-31');

  it('runs from 90 days back to 180 days ahead', () => {
    expect(window).toEqual({ first: '2025-11-02', last: '2026-07-30' });
  });

  it.each([
    ['2026-01-31', 1, '2026-02-28'], // the 31st lands on the last day of a shorter month
    ['2026-03-31', -1, '2026-02-28'],
    ['2026-06-30', 1, '2026-07-30'], // clamped to the window's last day
    ['2026-07-15', 1, '2026-07-30'],
    ['2025-12-01', -1, '2025-11-02'], // clamped to the window's first day
  ])('moving from %s by %i month lands on %s', (from, months, expected) => {
    expect(moveMonth(from, months, window)).toBe(expected);
  });

  it('clamps a date 200 days ahead and leaves dates inside alone', () => {
    expect(clampToWindow('2026-08-19', window)).toBe('2026-07-30');
    expect(clampToWindow('2026-02-10', window)).toBe('2026-02-10');
  });

  it.each([
    ['2025-11-15', -1, false], // the day before Nov 1 is before the window
    ['2025-12-15', -1, true],
    ['2026-07-10', 1, false], // the day after Jul 31 is after the window
    ['2026-06-10', 1, true],
  ] as const)('from the month of %s, moving %i is allowed: %s', (shown, direction, allowed) => {
    expect(canMove(shown, direction, window)).toBe(allowed);
  });
});

describe('month grid', () => {
  it('starts on Monday and fills whole weeks', () => {
    // February 2026 starts on a Sunday: six blanks, 28 days, one blank to close the week.
    const cells = monthCells('2026-02-14');
    expect(cells.slice(0, 7)).toEqual([null, null, null, null, null, null, '2026-02-01']);
    expect(cells.length).toBe(35);
    expect(cells.at(-1)).toBeNull();
    expect(cells.filter(Boolean)).toHaveLength(28);
    expect(monthCells('2024-01-10')[0]).toBe('2024-01-01');
  });

  it('knows the last day of a leap February', () => {
    expect(monthOf('2024-02-10')).toEqual({ first: '2024-02-01', last: '2024-02-29' });
  });
});
