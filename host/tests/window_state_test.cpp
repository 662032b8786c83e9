/*
 * Checks the saved form of window placements and the rule for reusing a position, all without
 * opening a window. Placements keyed by window name go through serialising and parsing, and
 * unusable text has to give an empty result instead of an error. A position counts only when its
 * point lies on one of the monitors passed in.
 */
#include <gtest/gtest.h>

#include "shell/window_state.h"

namespace orvane::host::shell {
namespace {

TEST(WindowStateFile, RoundTrips) {
  WindowStates states;
  // The negative y is deliberate: a position may be below zero, while the damaged-content cases
  // reject a negative width.
  states["main"] = {.width = 1100,
                    .height = 700,
                    .x = 40,
                    .y = -20,
                    .maximized = true,
                    .fullscreen = false,
                    .visible = false,
                    .decorated = true};
  auto back = parse_window_states(serialize_window_states(states));
  ASSERT_EQ(back.size(), 1u);
  const auto& p = back["main"];
  EXPECT_EQ(p.width, 1100);
  EXPECT_EQ(p.height, 700);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, -20);
  EXPECT_TRUE(p.maximized);
  EXPECT_FALSE(p.visible);
}

TEST(WindowStateFile, DamagedContentReadsAsNoState) {
  // Covers broken JSON, valid JSON of the wrong shape, and widths that are text, negative, zero or
  // too large for an int (1e12). One bad width drops the whole entry.
  for (const char* text :
       {"", "{", "[]", "null", R"({"main": 5})", R"({"main": {"width": "1280", "height": 850}})",
        R"({"main": {"width": -5, "height": 850}})", R"({"main": {"width": 0, "height": 850}})",
        R"({"main": {"width": 1e12, "height": 850}})"})
    EXPECT_TRUE(parse_window_states(text).empty()) << text;
}

TEST(WindowStateFile, APositionNeedsBothCoordinates) {
  // With y missing, x is dropped too, but the size survives and visible falls back to true.
  auto states = parse_window_states(R"({"main": {"width": 900, "height": 700, "x": 10}})");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states["main"].x.has_value());
  EXPECT_FALSE(states["main"].y.has_value());
  EXPECT_TRUE(states["main"].visible);
}

TEST(WindowStatePlacement, OnlyWhereAMonitorShowsIt) {
  // Right and bottom edges are exclusive: the second monitor covers x 1920 to 3199 and y 200 to
  // 1223. So 3199,1223 is shown, 3200,300 is not, and 1920,0 falls in the gap above it.
  const Rect monitors[] = {{0, 0, 1920, 1080}, {1920, 200, 1280, 1024}};
  const std::tuple<int, int, bool> cases[] = {
      {0, 0, true},        {100, 100, true},   {1919, 1079, true}, {1920, 0, false},
      {1920, 200, true},   {3199, 1223, true}, {3200, 300, false}, {-10, 50, false},
      {2000, 1300, false}, {500, 1080, false},
  };
  for (auto [x, y, shown] : cases)
    EXPECT_EQ(position_on_a_monitor(x, y, monitors), shown) << x << "," << y;
  EXPECT_FALSE(position_on_a_monitor(0, 0, {}));
}

}  // namespace
}  // namespace orvane::host::shell
