// The agent access table: which permission a route needs and which autonomy operation a
// change counts as.
#include <gtest/gtest.h>

#include "http/access.h"

using namespace orvane::service;

// Sends method and path pairs through need_of, then tests refuse by itself with hand-made
// permissions. The method counts as much as the path: /api/me is GtdRead for GET but HumanOnly for
// PATCH.
TEST(AgentAccess, RoutesNeedTheirPermission) {
  struct Case {
    const char* method;
    const char* path;
    Need need;
  };
  const Case cases[] = {
      {"GET", "/api/items", Need::GtdRead},
      {"HEAD", "/api/items", Need::GtdRead},
      {"POST", "/api/items", Need::GtdWrite},
      {"DELETE", "/api/today/focus/x", Need::GtdWrite},
      {"GET", "/api/export", Need::Export},
      {"POST", "/api/import", Need::Import},
      {"GET", "/api/autonomy", Need::Autonomy},
      {"PUT", "/api/autonomy/item.create", Need::Autonomy},
      {"GET", "/api/agents", Need::HumanAdmin},
      {"DELETE", "/api/agents/a/key", Need::HumanAdmin},
      {"POST", "/api/auth/login", Need::HumanAdmin},
      {"GET", "/api/me", Need::GtdRead},
      {"PATCH", "/api/me", Need::HumanOnly},
      {"POST", "/api/mcp-oauth/finish", Need::HumanOnly},
      {"GET", "/api/plugins", Need::GtdRead},
      {"POST", "/api/plugins/google-calendar/connect", Need::HumanPlugin},
  };
  for (const Case& c : cases) EXPECT_EQ(need_of(c.method, c.path), c.need) << c.method << c.path;

  // refuse is truthy when access is denied. Empty permissions pass GtdRead and fail GtdWrite, so
  // reading needs no flag.
  EXPECT_FALSE(refuse(Need::GtdRead, {}));
  EXPECT_TRUE(refuse(Need::GtdWrite, {}));
  EXPECT_FALSE(refuse(Need::GtdWrite, {.gtd_write = true}));
  // Import writes items: the flag alone is not enough.
  EXPECT_TRUE(refuse(Need::Import, {.import_data = true}));
  EXPECT_FALSE(refuse(Need::Import, {.gtd_write = true, .import_data = true}));
  // Even with these four flags set, the three human needs are refused, so none of these grants
  // opens such a route to an agent.
  const Permissions everything{true, true, true, true};
  for (Need n : {Need::HumanAdmin, Need::HumanOnly, Need::HumanPlugin})
    EXPECT_TRUE(refuse(n, everything));
}

// The body can decide the operation as well as the route. A PATCH on an item is item.update for a
// title but item.schedule for follow_up_date, and a move is item.delegate towards waiting but
// item.update towards someday.
TEST(AgentAccess, ChangesMapOntoAutonomyOperations) {
  struct Case {
    const char* method;
    const char* path;
    nlohmann::json body;
    const char* operation;  // nullptr: not governed
  };
  const Case cases[] = {
      {"POST", "/api/captures", {}, "capture.create"},
      {"POST", "/api/captures/c1/process", {}, "item.create"},
      {"POST", "/api/items", {}, "item.create"},
      {"PATCH", "/api/items/i1", {{"title", "x"}}, "item.update"},
      {"PATCH", "/api/items/i1", {{"follow_up_date", "2030-01-01"}}, "item.schedule"},
      {"POST", "/api/items/i1/complete", {}, "item.complete"},
      {"POST", "/api/items/i1/cancel", {}, "item.update"},
      {"POST", "/api/items/i1/move", {{"to", "waiting"}}, "item.delegate"},
      {"POST", "/api/items/i1/move", {{"to", "someday"}}, "item.update"},
      {"POST", "/api/items/i1/follow-up", {}, "item.delegate"},
      {"POST", "/api/items/i1/relations", {}, "relation.create"},
      {"DELETE", "/api/items/i1/relations/r1", {}, "item.update"},
      {"POST", "/api/today/focus", {}, "item.schedule"},
      {"POST", "/api/reviews", {}, "review.prepare"},
      {"PATCH", "/api/reviews/r1", {}, "review.prepare"},
      {"POST", "/api/reviews/r1/complete", {}, "review.complete"},
      {"GET", "/api/export", {}, "export.read"},
      {"GET", "/api/items", {}, nullptr},
      {"POST", "/api/today/worklog", {}, nullptr},
  };
  for (const Case& c : cases) {
    // op is empty for a route that is not governed. Reading *op in the last message is fine,
    // because the message is built only when the check fails, and then op holds a value.
    const auto op = autonomy_operation(c.method, c.path, c.body);
    if (c.operation)
      EXPECT_EQ(op, std::optional<std::string>(c.operation)) << c.method << c.path;
    else
      EXPECT_FALSE(op) << c.method << c.path << " " << *op;
  }
}
