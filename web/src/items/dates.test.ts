import { describe, expect, it } from 'vitest';
import {
  addDays,
  addMonths,
  dayOf,
  daysBetween,
  formatDayShort,
  isIsoDate,
  localDateTimeToUtc,
  parseNaturalDate,
  relativeDayLabel,
  todayIn,
} from './dates';

describe('isIsoDate', () => {
  it.each([
    ['2025-02-03', true],
    ['2024-02-29', true],
    ['2025-2-3', false],
    ['2025-02-30', false],
    ['2023-02-29', false],
    ['2025-13-01', false],
    ['2025-02-03T00:00:00Z', false],
    [20250203, false],
    [null, false],
  ])('%s → %s', (value, expected) => expect(isIsoDate(value)).toBe(expected));
});

describe('date arithmetic', () => {
  it.each([
    ['2024-01-31', 1, '2024-02-29'],
    ['2025-01-31', 1, '2025-02-28'],
    ['2025-12-15', 1, '2026-01-15'],
    ['2025-03-31', -1, '2025-02-28'],
    ['2025-01-15', -13, '2023-12-15'],
  ])('addMonths(%s, %i) = %s', (date, n, expected) => expect(addMonths(date, n)).toBe(expected));

  it.each([
    ['2024-02-28', 1, '2024-02-29'],
    ['2025-12-31', 1, '2026-01-01'],
    ['2025-03-01', -1, '2025-02-28'],
    // Days across a daylight-saving change stay whole days.
    ['2025-03-08', 2, '2025-03-10'],
  ])('addDays(%s, %i) = %s', (date, n, expected) => expect(addDays(date, n)).toBe(expected));

  it('counts whole days from b to a', () => {
    expect(daysBetween('2025-03-10', '2025-03-08')).toBe(2);
    expect(daysBetween('2025-01-01', '2025-12-31')).toBe(-364);
  });

  it('takes today in the given zone, not the machine zone', () => {
    const instant = Date.parse('2025-06-01T02:30:00Z');
    expect(todayIn('America/Sao_Paulo', instant)).toBe('2025-05-31');
    expect(todayIn('Europe/Berlin', instant)).toBe('2025-06-01');
    expect(todayIn('Asia/Tokyo', instant)).toBe('2025-06-01');
    expect(todayIn('Not/AZone', instant)).toBe('2025-05-31');
  });

  it.each([
    // Just before and after midnight in Berlin: the timestamp's day follows the zone.
    ['2025-06-01T21:59:00Z', 'Europe/Berlin', '2025-06-01'],
    ['2025-06-01T22:00:00Z', 'Europe/Berlin', '2025-06-02'],
    ['2025-06-02T02:59:00Z', 'America/Sao_Paulo', '2025-06-01'],
    ['2025-06-02T03:00:00Z', 'America/Sao_Paulo', '2025-06-02'],
    ['2025-06-02', 'Asia/Tokyo', '2025-06-02'],
    ['garbage', 'Asia/Tokyo', null],
  ])('dayOf(%s, %s) = %s', (value, zone, expected) => expect(dayOf(value, zone)).toBe(expected));
});

describe('relativeDayLabel', () => {
  const today = '2025-03-12';
  it.each([
    ['2025-03-12', 'pt-BR', 'hoje'],
    ['2025-03-13', 'pt-BR', 'amanhã'],
    ['2025-03-13', 'en', 'tomorrow'],
    ['2025-03-11', 'pt-BR', 'ontem'],
    ['2025-03-10', 'pt-BR', 'atrasado 2d'],
    ['2025-03-10', 'en', 'overdue 2d'],
    ['2025-03-19', 'pt-BR', 'em 7d'],
    ['2025-03-19', 'en', 'in 7d'],
    ['2025-03-20', 'pt-BR', formatDayShort('2025-03-20', 'pt-BR')],
  ])('%s in %s reads %s', (date, locale, expected) => expect(relativeDayLabel(date, today, locale)).toBe(expected));

  it('gives nothing for no date, and short forms in each locale order', () => {
    expect(relativeDayLabel(null, today, 'en')).toBeNull();
    expect(formatDayShort('2025-03-20', 'pt-BR')).toBe('20/03');
    expect(formatDayShort('2025-03-20', 'en')).toBe('03/20');
  });
});

describe('localDateTimeToUtc', () => {
  it.each([
    ['2025-01-15', '09:00', 'America/Sao_Paulo', '2025-01-15T12:00:00.000Z'],
    ['2025-03-09', '01:30', 'America/New_York', '2025-03-09T06:30:00.000Z'],
    ['2025-03-09', '03:30', 'America/New_York', '2025-03-09T07:30:00.000Z'],
    ['2025-07-01', '23:59', 'Europe/Berlin', '2025-07-01T21:59:00.000Z'],
    ['2025-07-01', '00:00', 'UTC', '2025-07-01T00:00:00.000Z'],
  ])('%s %s in %s is %s', (date, time, zone, expected) =>
    expect(localDateTimeToUtc(date, time, zone)).toEqual({ ok: true, value: expected }),
  );

  it.each([
    ['2025-03-09', '02:30', 'America/New_York', 'This local time does not exist in the selected time zone.'],
    ['2025-03-30', '02:15', 'Europe/Berlin', 'This local time does not exist in the selected time zone.'],
    ['2025-03-09', '24:00', 'America/New_York', 'Invalid date or time.'],
    ['2025-03-09', '9:00', 'America/New_York', 'Invalid date or time.'],
    ['2025-02-30', '09:00', 'America/New_York', 'Invalid date or time.'],
  ])('%s %s in %s fails', (date, time, zone, error) =>
    expect(localDateTimeToUtc(date, time, zone)).toEqual({ ok: false, error }),
  );
});

describe('parseNaturalDate', () => {
  // 2025-03-14 is a Friday.
  const friday = '2025-03-14';
  it.each([
    ['hoje', 'pt-BR', friday, '2025-03-14'],
    ['Today', 'en', friday, '2025-03-14'],
    ['amanhã', 'pt-BR', friday, '2025-03-15'],
    ['AMANHA.', 'pt-BR', friday, '2025-03-15'],
    ['depois de amanhã', 'pt-BR', friday, '2025-03-16'],
    ['the day after tomorrow', 'en', friday, '2025-03-16'],
    ['ontem', 'pt-BR', friday, '2025-03-13'],
    ['próxima semana', 'pt-BR', friday, '2025-03-21'],
    ['next week', 'en', friday, '2025-03-21'],
    ['mês que vem', 'pt-BR', '2024-01-31', '2024-02-29'],
    ['em 2 semanas', 'pt-BR', friday, '2025-03-28'],
    ['daqui a   3 dias', 'pt-BR', friday, '2025-03-17'],
    ['in 10 days', 'en', friday, '2025-03-24'],
    ['in 1000 days', 'en', friday, null],
    ['Sexta!', 'pt-BR', friday, '2025-03-21'],
    ['friday', 'en', friday, '2025-03-21'],
    ['segunda-feira', 'pt-BR', friday, '2025-03-17'],
    ['sábado', 'pt-BR', friday, '2025-03-15'],
    ['sun', 'en', friday, '2025-03-16'],
    ['3/4', 'pt-BR', '2025-03-01', '2025-04-03'],
    ['3/4', 'en', '2025-03-01', '2025-03-04'],
    ['3/4', 'pt-BR', '2025-05-01', '2026-04-03'],
    ['3/4', 'en', '2025-05-01', '2026-03-04'],
    ['3/4/25', 'pt-BR', '2025-05-01', '2025-04-03'],
    ['3/4/2024', 'en', '2025-05-01', '2024-03-04'],
    ['29/2', 'pt-BR', '2025-01-10', null],
    ['29/2', 'pt-BR', '2024-01-10', '2024-02-29'],
    ['31/4', 'pt-BR', '2025-01-10', null],
    ['2025-06-30', 'en', friday, '2025-06-30'],
    ['2025-2-3', 'en', friday, null],
    ['  ', 'en', friday, null],
    ['quando der', 'pt-BR', friday, null],
  ])('%j in %s on %s gives %s', (text, locale, today, expected) =>
    expect(parseNaturalDate(text, today, locale)).toBe(expected),
  );
});
