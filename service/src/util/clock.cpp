/*
 * Reads the clock and converts between instants, calendar dates and time zones. Instants are
 * milliseconds since the epoch or the fixed-width UTC text of iso_timestamp(); dates are
 * YYYY-MM-DD text. Day arithmetic turns a date into UTC midnight, adds milliseconds and keeps the
 * first ten characters of the formatted result, while ICU supplies zone offsets. The arithmetic
 * functions read digits by position without checking them, so outside input has to pass
 * is_iso_date() or parse_timestamp() first.
 */
#include "util/clock.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace orvane::service {

namespace {
std::atomic<std::int64_t> clock_offset_ms{0};

std::int64_t system_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t now_ms() {
  return system_ms() + clock_offset_ms.load(std::memory_order_relaxed);
}

void set_clock_start(std::int64_t start_ms) {
  // Stores a distance, not a time, so the clock keeps running: start 5000 at system time 1000
  // stores 4000, and at 1250 now_ms() gives 5250.
  clock_offset_ms.store(start_ms - system_ms());
}

// 1500 gives 1970-01-01T00:00:01.500Z. Other functions here cut or read this text by position, so
// its field widths must not change.
std::string iso_timestamp(std::int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

static bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

static bool valid_day(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  // 2024 and 2000 are leap years, 1900 is not; so 2024-02-29 passes and 2023-02-29 does not.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= max;
}

bool is_iso_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  if (!all_digits(t.substr(0, 4)) || !all_digits(t.substr(5, 2)) || !all_digits(t.substr(8, 2)))
    return false;
  int y = std::stoi(std::string(t.substr(0, 4)));
  int m = std::stoi(std::string(t.substr(5, 2)));
  int d = std::stoi(std::string(t.substr(8, 2)));
  return valid_day(y, m, d);
}

static std::unique_ptr<icu::TimeZone> zone_of(const std::string& zone) {
  std::unique_ptr<icu::TimeZone> tz(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
  icu::UnicodeString id;
  tz->getID(id);
  // For an unknown name ICU returns a zone with this id, which behaves as GMT; nullptr lets
  // callers tell it from a real one.
  if (id == icu::UnicodeString("Etc/Unknown")) return nullptr;
  return tz;
}

bool is_known_time_zone(const std::string& zone) {
  if (zone.empty() || zone.size() > 64) return false;
  // Only names of the time-zone database: ICU also makes up zones from texts such as
  // "GMT+3", which the client's date formatting refuses.
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool system = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(zone), canonical, system, status);
  return U_SUCCESS(status) && system && zone_of(zone) != nullptr;
}

std::string today_in(const std::string& zone, std::int64_t ms) {
  auto tz = zone_of(zone);
  std::int32_t raw = 0, dst = 0;
  if (tz) {
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(static_cast<UDate>(ms), false, raw, dst, status);
    if (U_FAILURE(status)) raw = dst = 0;
  }
  // Shifts the instant by the zone's offset so that the UTC formatter shows local time:
  // 2025-03-10T01:30Z at UTC-3 becomes 22:30 on 2025-03-09. Without a zone both offsets stay 0,
  // which gives the UTC date.
  return iso_timestamp(ms + raw + dst).substr(0, 10);
}

static std::int64_t utc_midnight_ms(const std::string& date) {
  std::tm tm{};
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(8, 2));
  // timegm() reads the fields as UTC whatever the process's own zone, so these midnights are
  // exactly 24 hours apart and clock changes cannot disturb day steps.
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

std::string next_day(const std::string& date) {
  return iso_timestamp(utc_midnight_ms(date) + 24 * 3600 * 1000LL).substr(0, 10);
}

std::string previous_day(const std::string& date) {
  return add_days(date, -1);
}

std::string add_days(const std::string& date, int days) {
  return iso_timestamp(utc_midnight_ms(date) + days * 24 * 3600 * 1000LL).substr(0, 10);
}

int iso_weekday(const std::string& date) {
  // Day 0 gives 3 + 1 = 4, Thursday. The extra 7 below keeps the sum positive before 1970: day -1
  // gives 9 % 7 + 1 = 3, Wednesday.
  const std::int64_t days = utc_midnight_ms(date) / (24 * 3600 * 1000LL);
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
}

std::string day_start_utc(const std::string& date, const std::string& zone) {
  const std::int64_t wall = utc_midnight_ms(date);
  auto tz = zone_of(zone);
  if (!tz) return iso_timestamp(wall);
  std::int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The first instant whose local date is `date`: a midnight that a clock change repeats
  // counts at its first occurrence, and one it skips at the first time after the gap.
  // Both are the offset in force before the change ("former").
  if (auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get()))
    basic->getOffsetFromLocal(static_cast<UDate>(wall), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER,
                              raw, dst, status);
  else
    tz->getOffset(static_cast<UDate>(wall), true, raw, dst, status);
  if (U_FAILURE(status)) return iso_timestamp(wall);
  // Local time is UTC plus the offsets, so going back subtracts them: midnight at UTC-3 gives
  // 03:00Z.
  return iso_timestamp(wall - raw - dst);
}

// Reads fixed positions, so only the normalised form fits: "1970-01-01T00:00:01.500Z" gives 1000 +
// 500.
std::int64_t timestamp_ms(const std::string& t) {
  std::tm tm{};
  tm.tm_year = std::stoi(t.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(t.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(t.substr(8, 2));
  tm.tm_hour = std::stoi(t.substr(11, 2));
  tm.tm_min = std::stoi(t.substr(14, 2));
  tm.tm_sec = std::stoi(t.substr(17, 2));
  return static_cast<std::int64_t>(timegm(&tm)) * 1000 + std::stoi(t.substr(20, 3));
}

bool parse_timestamp(std::string_view text, std::string& normalised) {
  // YYYY-MM-DDTHH:MM[:SS[.fff]](Z|±HH:MM)
  if (text.size() < 16 || !is_iso_date(text.substr(0, 10)) || (text[10] != 'T' && text[10] != ' '))
    return false;
  std::string s(text);
  int h = 0, mi = 0, sec = 0, msec = 0;
  std::size_t pos = 11;
  // Reads two digits at pos and steps past them; on failure neither pos nor out changes.
  auto two = [&](int& out) {
    if (pos + 2 > s.size() || !all_digits(std::string_view(s).substr(pos, 2))) return false;
    out = std::stoi(s.substr(pos, 2));
    pos += 2;
    return true;
  };
  if (!two(h) || pos >= s.size() || s[pos++] != ':' || !two(mi)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!two(sec)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      std::size_t start = pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
      std::string frac = s.substr(start, pos - start);
      if (frac.empty()) return false;
      // Pads or cuts to milliseconds without rounding: "5" becomes 500, "123456" becomes 123.
      frac.resize(3, '0');
      msec = std::stoi(frac.substr(0, 3));
    }
  }
  int offset_min = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!two(oh)) return false;
    if (pos < s.size() && s[pos] == ':') ++pos;
    if (!two(om)) return false;
    offset_min = sign * (oh * 60 + om);
  } else {
    return false;
  }
  // Leftover text is refused. Second 60 is let through for leap seconds, and timegm() carries it
  // into the next minute.
  if (pos != s.size() || h > 23 || mi > 59 || sec > 60) return false;
  std::tm tm{};
  tm.tm_year = std::stoi(s.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(s.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(s.substr(8, 2));
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00-03:00 has offset
  // -180 and becomes 15:00Z.
  std::int64_t secs = timegm(&tm) - static_cast<std::int64_t>(offset_min) * 60;
  normalised = iso_timestamp(secs * 1000 + msec);
  return true;
}

}  // namespace orvane::service
