/*
 * Converts review kinds to and from their stored names, and dates to and from the period a review
 * covers. The date arithmetic sits in period_of; parse_period turns a name back into some day of
 * that period and hands it over, so both directions yield the same bounds. Unknown or malformed
 * names come back as nullopt, while period_of does not check its date and expects YYYY-MM-DD.
 */
#include "reviews/kinds.h"

#include <cstdio>
#include <ctime>

#include "util/clock.h"

namespace orvane::service {

std::optional<ReviewKind> review_kind(const std::string& name) {
  if (name == "daily_open") return ReviewKind::DailyOpen;
  if (name == "daily_close") return ReviewKind::DailyClose;
  if (name == "weekly") return ReviewKind::Weekly;
  if (name == "monthly") return ReviewKind::Monthly;
  return std::nullopt;
}

const char* kind_name(ReviewKind kind) {
  switch (kind) {
    case ReviewKind::DailyOpen:
      return "daily_open";
    case ReviewKind::DailyClose:
      return "daily_close";
    case ReviewKind::Weekly:
      return "weekly";
    case ReviewKind::Monthly:
      return "monthly";
  }
  return "";
}

std::string kind_label(ReviewKind kind, Language language) {
  const bool pt = language == Language::Portuguese;
  switch (kind) {
    case ReviewKind::DailyOpen:
      return pt ? "Abertura do dia" : "Day opening";
    case ReviewKind::DailyClose:
      return pt ? "Fechamento do dia" : "Day closing";
    case ReviewKind::Weekly:
      return "Weekly";
    case ReviewKind::Monthly:
      return "Monthly";
  }
  return "";
}

namespace {

// Counts from 1. Both conversions work in UTC, so the machine's time zone cannot shift the day.
int day_of_year(const std::string& date) {
  std::tm tm{};
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(8, 2));
  const std::time_t t = timegm(&tm);
  std::tm out{};
  gmtime_r(&t, &out);
  return out.tm_yday + 1;
}

std::string first_of_next_month(const std::string& date) {
  int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)) + 1;
  // December rolls over: 2025-12-01 gives month 13, hence 2026-01-01.
  if (m == 13) m = 1, ++y;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-01", y, m);
  return buf;
}

}  // namespace

Period period_of(ReviewKind kind, const std::string& date) {
  switch (kind) {
    case ReviewKind::DailyOpen:
    case ReviewKind::DailyClose:
      return {date, date, next_day(date)};
    case ReviewKind::Weekly: {
      const std::string monday = add_days(date, 1 - iso_weekday(date));
      // The ISO week belongs to the year of its Thursday.
      const std::string thursday = add_days(monday, 3);
      char name[16];
      // For 2025-03-10 the Thursday is 2025-03-13, day 72, and (72 - 1) / 7 + 1 = 11 gives
      // 2025-W11. Monday 2024-12-30 has its Thursday on 2025-01-02, so it is named 2025-W01.
      std::snprintf(name, sizeof name, "%s-W%02d", thursday.substr(0, 4).c_str(),
                    (day_of_year(thursday) - 1) / 7 + 1);
      return {name, monday, add_days(monday, 7)};
    }
    case ReviewKind::Monthly: {
      const std::string first = date.substr(0, 8) + "01";
      return {date.substr(0, 7), first, first_of_next_month(first)};
    }
  }
  return {date, date, next_day(date)};
}

std::optional<Period> parse_period(ReviewKind kind, const std::string& name) {
  switch (kind) {
    case ReviewKind::DailyOpen:
    case ReviewKind::DailyClose:
      if (!is_iso_date(name)) return std::nullopt;
      return period_of(kind, name);
    case ReviewKind::Weekly: {
      int year = 0, week = 0;
      char tail = 0;
      // The extra %c must stay unmatched: a count of 3 means text follows the week number.
      if (name.size() != 8 || std::sscanf(name.c_str(), "%4d-W%2d%c", &year, &week, &tail) != 2 ||
          week < 1 || week > 53)
        return std::nullopt;
      // 4 January is always in week 1.
      char jan4[16];
      std::snprintf(jan4, sizeof jan4, "%04d-01-04", year);
      const std::string monday1 = add_days(jan4, 1 - iso_weekday(jan4));
      Period p = period_of(kind, add_days(monday1, 7 * (week - 1)));
      // Rejects week 53 in a year with only 52: 2025-W53 lands on Monday 2025-12-29, which is
      // named 2026-W01. Loose spellings that sscanf accepts, such as a space instead of the
      // leading zero, fail here too.
      if (p.name != name) return std::nullopt;
      return p;
    }
    case ReviewKind::Monthly:
      // Adding day 01 lets the date check cover the year and month.
      if (name.size() != 7 || !is_iso_date(name + "-01")) return std::nullopt;
      return period_of(kind, name + "-01");
  }
  return std::nullopt;
}

}  // namespace orvane::service
