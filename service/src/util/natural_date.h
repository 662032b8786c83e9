#pragma once
// Calendar days named in words or short forms, read the way the client's date boxes
// read them: "amanhã", "next week", "em 2 semanas", "3/4", "sexta-feira", an ISO date.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::service {

// How "3/4" reads: day first in Portuguese (3 April), month first in English (March 4).
enum class DayMonthOrder { DayFirst, MonthFirst };
DayMonthOrder day_month_order(std::string_view locale);

// The ISO date the whole text names, counted from `today` ("YYYY-MM-DD"), or nothing.
std::optional<std::string> parse_natural_date(std::string_view text, std::string_view today,
                                              DayMonthOrder order);

// Calendar arithmetic on ISO dates (UTC days, no zone involved).
std::string add_days(std::string_view date, int days);
// The same day `months` later; the month's last day when it is shorter.
std::string add_months(std::string_view date, int months);
// 0 = Sunday … 6 = Saturday.
int weekday_of(std::string_view date);
// The weekday a (folded) name gives: "sexta", "sexta-feira", "friday", "fri" → 5.
std::optional<int> weekday_named(std::string_view folded);

}  // namespace orvane::service
