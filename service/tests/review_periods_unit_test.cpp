// The periods reviews cover: ISO weeks across year ends, months, and reading a stored
// period back.
#include <gtest/gtest.h>

#include "reviews/kinds.h"
#include "util/clock.h"

using namespace orvane::service;

TEST(ReviewPeriods, WeeksAndMonths) {
  struct Case {
    ReviewKind kind;
    // The end is exclusive, the first day after the period: 2025-W11 starts on 10 March and ends
    // at 17 March.
    const char *date, *name, *first, *end;
  } cases[] = {
      {ReviewKind::Weekly, "2025-03-10", "2025-W11", "2025-03-10", "2025-03-17"},
      {ReviewKind::Weekly, "2025-03-16", "2025-W11", "2025-03-10", "2025-03-17"},
      {ReviewKind::Weekly, "2024-12-30", "2025-W01", "2024-12-30", "2025-01-06"},
      {ReviewKind::Weekly, "2021-01-03", "2020-W53", "2020-12-28", "2021-01-04"},
      {ReviewKind::Weekly, "2024-02-29", "2024-W09", "2024-02-26", "2024-03-04"},
      {ReviewKind::Monthly, "2025-12-31", "2025-12", "2025-12-01", "2026-01-01"},
      {ReviewKind::Monthly, "2024-02-10", "2024-02", "2024-02-01", "2024-03-01"},
      {ReviewKind::DailyClose, "2025-02-28", "2025-02-28", "2025-02-28", "2025-03-01"},
  };
  // An ISO week belongs to the year of its Thursday: 2024-12-30 falls in the week of Thursday
  // 2025-01-02, hence 2025-W01.
  for (const auto& c : cases) {
    const Period p = period_of(c.kind, c.date);
    EXPECT_EQ(p.name, c.name) << c.date;
    EXPECT_EQ(p.first, c.first) << c.date;
    EXPECT_EQ(p.end, c.end) << c.date;
    // The name alone must be enough to recover the first day.
    auto back = parse_period(c.kind, c.name);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->first, c.first) << c.name;
  }
  // "2025-W53" is well formed but does not exist: 2025 has 52 ISO weeks.
  for (const char* bad : {"2025-W54", "2025-W00", "2025-11-W1", "2025-W53", "W11"})
    EXPECT_FALSE(parse_period(ReviewKind::Weekly, bad)) << bad;
  for (const char* bad : {"2025-13", "2025-3", "2025-03-01"})
    EXPECT_FALSE(parse_period(ReviewKind::Monthly, bad)) << bad;
  // Monday is 1 and Thursday 4; the second date checks days before the epoch, where day numbers
  // turn negative.
  EXPECT_EQ(iso_weekday("1970-01-01"), 4);
  EXPECT_EQ(iso_weekday("1969-12-29"), 1);
  EXPECT_EQ(previous_day("2025-03-01"), "2025-02-28");
}
