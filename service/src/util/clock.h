#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::service {

std::int64_t now_ms();
// Moves the clock so that it reads `start_ms` now and runs on from there. Only the test
// kit asks for this (a day's lists at a known date); call it before any thread starts.
void set_clock_start(std::int64_t start_ms);
// ISO 8601 instant in UTC with milliseconds, e.g. 2025-03-09T12:00:00.000Z.
std::string iso_timestamp(std::int64_t ms);
inline std::string now_iso() {
  return iso_timestamp(now_ms());
}
// "YYYY-MM-DD" naming a real calendar day.
bool is_iso_date(std::string_view text);
// ISO date of an instant in an IANA zone; falls back to UTC when the zone is unknown.
std::string today_in(const std::string& zone, std::int64_t ms);
bool is_known_time_zone(const std::string& zone);
// The UTC instant (ISO timestamp) at which the given day begins in the zone.
std::string day_start_utc(const std::string& date, const std::string& zone);
// The day after an ISO date.
std::string next_day(const std::string& date);
// The day before an ISO date.
std::string previous_day(const std::string& date);
// Days after an ISO date (negative: before).
std::string add_days(const std::string& date, int days);
// 1 (Monday) to 7 (Sunday).
int iso_weekday(const std::string& date);
// Accepts an ISO date-time (with Z or an offset); returns it normalised to UTC.
bool parse_timestamp(std::string_view text, std::string& normalised);
// Milliseconds since the epoch of a normalised timestamp (as parse_timestamp gives).
std::int64_t timestamp_ms(const std::string& normalised);

}  // namespace orvane::service
