#pragma once
// The four kinds of review, their labels, and the period each covers: a day for the
// daily kinds ("2025-03-10"), the ISO week for the weekly ("2025-W11", Monday to
// Sunday) and the calendar month for the monthly ("2025-03").
#include <optional>
#include <string>

#include "today/day.h"

namespace orvane::service {

enum class ReviewKind { DailyOpen, DailyClose, Weekly, Monthly };

std::optional<ReviewKind> review_kind(const std::string& name);
const char* kind_name(ReviewKind kind);
std::string kind_label(ReviewKind kind, Language language);

// The days a period spans: [first, end) as ISO dates, and its name.
struct Period {
  std::string name, first, end;
};
Period period_of(ReviewKind kind, const std::string& date);
// The period a stored review names, read back (nullopt when it is not one of ours).
std::optional<Period> parse_period(ReviewKind kind, const std::string& name);

}  // namespace orvane::service
