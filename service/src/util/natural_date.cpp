/*
 * Turns a short typed phrase into an ISO date counted from a given day. The phrase is folded
 * first, so the word tables hold only lower-case names without accents. The readers are tried in
 * turn, from an ISO date through fixed words, counts and slashed forms to weekday names, and the
 * first match wins. Dates travel as YYYY-MM-DD strings and become day numbers only for the
 * arithmetic.
 */
#include "util/natural_date.h"

#include <array>
#include <cstdio>
#include <utility>

#include "util/clock.h"
#include "util/fold.h"

namespace orvane::service {

namespace {

struct Ymd {
  int y, m, d;
};

// Reads digits at fixed offsets without checking them, so the caller must pass a full YYYY-MM-DD.
Ymd ymd_of(std::string_view date) {
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  return {num(0, 4), num(5, 2), num(8, 2)};
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Hinnant's algorithms).
long days_from_civil(int y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 y is 1969, era 4, yoe 369 and doy 306, which gives 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + doe - 719468;
}

Ymd civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March: 0 to 9 become 3 to 12, while 10 and 11 become January and February, for
  // which the return below adds one to the year.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::string iso(Ymd v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.y, v.m, v.d);
  return buf;
}

// m must be 1 to 12, as it indexes the table directly.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "em 2 semanas", "daqui a 3 dias", "in 10 days": the number of days, or nothing.
std::optional<int> days_from_count(std::string_view t) {
  std::string_view rest;
  for (std::string_view lead : {"daqui a ", "em ", "in "})
    if (t.substr(0, lead.size()) == lead) {
      rest = t.substr(lead.size());
      break;
    }
  // Still empty when no lead matched, and also when nothing follows the lead.
  if (rest.empty()) return std::nullopt;
  const auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view number = rest.substr(0, space), unit = rest.substr(space + 1);
  // Three digits at most keep the result small: 999 weeks is 6993 days.
  if (!all_digits(number) || number.size() > 3) return std::nullopt;
  const int n = to_int(number);
  for (std::string_view day : {"dia", "dias", "day", "days"})
    if (unit == day) return n;
  for (std::string_view week : {"semana", "semanas", "week", "weeks"})
    if (unit == week) return 7 * n;
  return std::nullopt;
}

// "3/4", "3/4/25", "03/04/2025" read in the given order.
std::optional<std::string> day_and_month(std::string_view t, std::string_view today,
                                         DayMonthOrder order) {
  std::array<std::string_view, 3> parts{};
  std::size_t count = 0, start = 0;
  // Running one step past the end closes the last part as if a slash followed it.
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && t[i] != '/') continue;
    if (count == 3) return std::nullopt;
    parts[count++] = t.substr(start, i - start);
    start = i + 1;
  }
  if (count < 2) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t max = i < 2 ? 2 : 4, min = i < 2 ? 1 : 2;
    if (!all_digits(parts[i]) || parts[i].size() < min || parts[i].size() > max)
      return std::nullopt;
  }
  int first = to_int(parts[0]), second = to_int(parts[1]);
  const int day = order == DayMonthOrder::DayFirst ? first : second;
  const int month = order == DayMonthOrder::DayFirst ? second : first;
  const Ymd now = ymd_of(today);
  int year = now.y;
  if (count == 3) {
    year = to_int(parts[2]);
    // "3/4/25" means 2025, while a year written with four digits, such as 2025, stays as typed.
    if (year < 100) year += 2000;
  }
  auto valid = [&](int y) {
    // The month is tested first because days_in_month uses it as an index.
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(y, month);
  };
  if (!valid(year)) return std::nullopt;
  std::string date = iso({year, month, day});
  // Without a year a day already past means the next one.
  if (count == 2 && date < today) {
    // The next year is tested again because 29 February may exist only in this one: "29/2" read on
    // 2028-03-01 gives nothing.
    if (!valid(year + 1)) return std::nullopt;
    date = iso({year + 1, month, day});
  }
  return date;
}

}  // namespace

DayMonthOrder day_month_order(std::string_view locale) {
  return locale.substr(0, 2) == "en" ? DayMonthOrder::MonthFirst : DayMonthOrder::DayFirst;
}

std::string add_days(std::string_view date, int days) {
  const Ymd v = ymd_of(date);
  return iso(civil_from_days(days_from_civil(v.y, v.m, v.d) + days));
}

std::string add_months(std::string_view date, int months) {
  const Ymd v = ymd_of(date);
  // Counts months from year 0. For 2025-11-30 plus 3 the index is 24300 + 10 + 3 = 24313, which is
  // month 2 of 2026, and day 30 becomes 28.
  const int index = v.y * 12 + (v.m - 1) + months;
  const int y = index / 12, m = index % 12 + 1;
  return iso({y, m, std::min(v.d, days_in_month(y, m))});
}

int weekday_of(std::string_view date) {
  const Ymd v = ymd_of(date);
  // Day 0 gives 11 % 7 = 4. The 11 also keeps the sum positive before 1970: day -4, a Sunday,
  // gives 7 % 7 = 0.
  const long days = days_from_civil(v.y, v.m, v.d);
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days % 7) + 11) % 7);
}

std::optional<int> weekday_named(std::string_view w) {
  static const std::pair<std::string_view, int> kNames[] = {
      {"sunday", 0}, {"sun", 0},     {"domingo", 0},       {"monday", 1},
      {"mon", 1},    {"segunda", 1}, {"segunda-feira", 1}, {"tuesday", 2},
      {"tue", 2},    {"terca", 2},   {"terca-feira", 2},   {"wednesday", 3},
      {"wed", 3},    {"quarta", 3},  {"quarta-feira", 3},  {"thursday", 4},
      {"thu", 4},    {"quinta", 4},  {"quinta-feira", 4},  {"friday", 5},
      {"fri", 5},    {"sexta", 5},   {"sexta-feira", 5},   {"saturday", 6},
      {"sat", 6},    {"sabado", 6},
  };
  for (const auto& [name, day] : kNames)
    if (w == name) return day;
  return std::nullopt;
}

std::optional<std::string> parse_natural_date(std::string_view text, std::string_view today,
                                              DayMonthOrder order) {
  // Folding already trims, but taking the mark off "hoje !" leaves a space behind, so spaces are
  // cut once more.
  std::string t = fold_phrase(text);
  while (!t.empty() && (t.back() == '.' || t.back() == '!' || t.back() == '?')) t.pop_back();
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return std::nullopt;
  if (is_iso_date(t)) return t;

  static const std::pair<std::string_view, int> kDayWords[] = {
      {"hoje", 0},
      {"today", 0},
      {"amanha", 1},
      {"tomorrow", 1},
      {"depois de amanha", 2},
      {"day after tomorrow", 2},
      {"the day after tomorrow", 2},
      {"ontem", -1},
      {"yesterday", -1},
      {"semana que vem", 7},
      {"proxima semana", 7},
      {"next week", 7},
  };
  for (const auto& [word, days] : kDayWords)
    if (t == word) return add_days(today, days);
  for (std::string_view word : {"mes que vem", "proximo mes", "next month"})
    if (t == word) return add_months(today, 1);
  if (auto days = days_from_count(t)) return add_days(today, *days);
  if (auto date = day_and_month(t, today, order)) return date;
  if (auto day = weekday_named(t)) {
    // Naming today's own weekday means a week from now. On a Friday "sexta" gives 0 and becomes 7,
    // while "segunda" gives (1 - 5 + 7) % 7 = 3.
    int ahead = (*day - weekday_of(today) + 7) % 7;
    return add_days(today, ahead == 0 ? 7 : ahead);
  }
  return std::nullopt;
}

}  // namespace orvane::service
