/*
 * Sends page calls through a FacilityRouter that holds real facilities, and checks both the
 * answers and the side effects. The fixture catches those effects: emitted events go into a list,
 * and a restart only raises a counter. Its call helper expects exactly one answer by the time
 * route returns, while answers from the updater's thread are collected through a future. Refusals
 * arrive as errors in the Reply, so a true result from route says only that the router took the
 * call.
 */
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/facilities.h"

namespace orvane::host::shell {
namespace {

using json = nlohmann::ordered_json;

struct Emitted {
  std::string target, event;
  json payload;
};

// Has no lock, so it suits only answers given on the test's own thread. The callback points back
// at this object, which must outlive the Reply.
struct Outcomes {
  std::vector<Reply::Outcome> list;
  Reply reply() {
    return Reply([this](Reply::Outcome o) { list.push_back(std::move(o)); });
  }
};

class Router : public testing::Test {
 protected:
  void SetUp() override {
    auto emit = [this](std::string_view target, std::string_view event, const json& payload) {
      // A string_view owns nothing, so target and event are copied into strings before the
      // callback returns.
      emitted.push_back({std::string(target), std::string(event), payload});
    };
    auto links = DeepLinks::create({"orvane"}, emit);
    ASSERT_TRUE(links.has_value());
    // Taken before the move into the router. Moving the unique_ptr leaves the object where it is,
    // so the pointer stays valid for as long as the router keeps the facility.
    deep_links = links->get();
    router.add(std::move(*links));
    router.add(std::make_unique<Opener>());
    UpdaterSettings updates;
    // Not https: the check is refused before any network is touched.
    updates.endpoint = "http://example.invalid/updates/stable.json";
    updates.pubkey = "key";
    updates.current_version = "0.1.10";
    router.add(std::make_unique<Updater>(std::move(updates), emit));
    router.add(std::make_unique<Process>([this] { ++restarts; }));
    router.add(std::make_unique<Events>(emit));
    router.add(std::make_unique<AppInfo>("app.orvane.Test"));
    // No tray facility is added, and the test for granted but missing facilities relies on that.
    router.add(std::make_unique<Resources>());
  }

  // Expects a single answer before route returns. If none came, the test is marked failed and an
  // error outcome is returned, so the caller never indexes an empty list.
  Reply::Outcome call(const std::string& name, json args = json::object(),
                      const std::string& window = "main") {
    Outcomes out;
    EXPECT_TRUE(router.route({name, std::move(args), window}, out.reply()));
    EXPECT_EQ(out.list.size(), 1u) << name;
    return out.list.empty() ? Reply::Outcome(std::unexpected(std::string("no answer")))
                            : out.list[0];
  }

  FacilityRouter router;
  DeepLinks* deep_links = nullptr;
  std::vector<Emitted> emitted;
  int restarts = 0;
};

// The second name differs from a facility command only by a hyphen where the colon belongs, and
// that is enough for the router to leave it alone.
TEST_F(Router, HostCommandsAreNotFacilityCommands) {
  Outcomes out;
  EXPECT_FALSE(router.route({"api_request", json::object(), "main"}, out.reply()));
  EXPECT_FALSE(router.route({"plugin-event|listen", json::object(), "main"}, out.reply()));
}

// Several of these namespaces, such as shell and window, have no facility in this fixture. They
// must still end in "not allowed", which means that the permission check comes before the search
// for a facility.
TEST_F(Router, RefusesWhatThePermissionsDoNotGrant) {
  for (const char* name :
       {"plugin:clipboard-manager|read_text", "plugin:process|exit", "plugin:deep-link|register",
        "plugin:window|set_size", "plugin:opener|reveal_item_in_dir", "plugin:shell|execute",
        "plugin:window-state|restore_state"}) {
    auto outcome = call(name);
    ASSERT_FALSE(outcome.has_value()) << name;
    EXPECT_TRUE(outcome.error().ends_with("not allowed")) << outcome.error();
  }
  EXPECT_EQ(restarts, 0);
}

TEST_F(Router, OnlyTheMainWindowMayCall) {
  // The same call succeeds from "main" in the restart test, so the window label alone causes this
  // refusal.
  auto outcome = call("plugin:process|restart", json::object(), "other");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(restarts, 0);
}

TEST_F(Router, GrantedButMissingFacilitiesFailCleanly) {
  // The permission table grants this command, so the call gets past that check and fails at the
  // next one, for want of a facility.
  auto outcome = call("plugin:tray|set_title", {{"title", "x"}});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().find("not available"), std::string::npos);
}

// The updater answers from its own thread; wait for that answer.
Reply::Outcome call_async(FacilityRouter& router, const std::string& name, json args) {
  // The callback shares ownership of the promise, so an answer that comes after the timeout still
  // has a valid place to go. A promise takes one value only; a second answer would make set_value
  // throw.
  auto promise = std::make_shared<std::promise<Reply::Outcome>>();
  auto answer = promise->get_future();
  EXPECT_TRUE(router.route({name, std::move(args), "main"}, Reply([promise](Reply::Outcome o) {
                             promise->set_value(std::move(o));
                           })));
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return std::unexpected(std::string("no answer"));
  return answer.get();
}

TEST_F(Router, UpdaterRefusesCleanly) {
  auto update = call_async(router, "plugin:updater|check", json::object());
  ASSERT_FALSE(update.has_value());
  EXPECT_NE(update.error().find("not https"), std::string::npos) << update.error();
  auto unknown = call_async(router, "plugin:updater|download_and_install", {{"rid", 99}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().find("No update with id 99"), std::string::npos) << unknown.error();
  // A missing rid has to be answered before route returns, which is why the synchronous helper is
  // enough here.
  auto no_rid = call("plugin:updater|install", json::object());
  ASSERT_FALSE(no_rid.has_value());
  EXPECT_NE(no_rid.error().find("rid"), std::string::npos) << no_rid.error();
}

TEST_F(Router, OpenerRefusesSchemesOutsideItsScope) {
  for (const char* url : {"ftp://example.com/", "file:///etc/passwd", "javascript:alert(1)"}) {
    auto outcome = call("plugin:opener|open_url", {{"url", url}});
    ASSERT_FALSE(outcome.has_value()) << url;
    // open_url itself is granted, so this refusal comes from the opener looking at the URL and not
    // from the router's permission check.
    EXPECT_NE(outcome.error().find("Not allowed"), std::string::npos);
  }
  auto missing = call("plugin:opener|open_url", json::object());
  EXPECT_FALSE(missing.has_value());
}

TEST_F(Router, DeepLinksKeepStartLinksAndPassLaterOnes) {
  auto none = call("plugin:deep-link|get_current");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_null());

  // The true flag marks links that came with the program's start, which get_current returns later.
  // Only the orvane link is kept; the file path and the web address are dropped.
  deep_links->opened({"orvane://oauth/google-calendar?oauth=ok", "file:///home/someone/notes.txt",
                      "https://a.example/"},
                     true);
  auto current = call("plugin:deep-link|get_current");
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(*current, json::array({"orvane://oauth/google-calendar?oauth=ok"}));

  // The scheme is recognised in capitals too, and the link is passed on exactly as it was written.
  EXPECT_TRUE(deep_links->opened({"ORVANE://oauth/wispr-flow?plugin_error=denied"}, false));
  EXPECT_FALSE(deep_links->opened({"file:///only/a/file"}, false));
  // One event for the start links and one for the later link. The call holding only a file path
  // returned false and emitted nothing.
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[1].target, "main");
  EXPECT_EQ(emitted[1].event, "deep-link://new-url");
  EXPECT_EQ(emitted[1].payload, json::array({"ORVANE://oauth/wispr-flow?plugin_error=denied"}));
  // Later links do not replace the start links.
  EXPECT_EQ(*call("plugin:deep-link|get_current"),
            json::array({"orvane://oauth/google-calendar?oauth=ok"}));
}

// Refused are an empty list, a scheme with a space and one that begins with a digit; URI schemes
// have to start with a letter.
TEST_F(Router, BuildingDeepLinksFailsOnlyForBadSchemes) {
  auto noop = [](std::string_view, std::string_view, const json&) {};
  EXPECT_FALSE(DeepLinks::create({}, noop).has_value());
  EXPECT_FALSE(DeepLinks::create({"or vane"}, noop).has_value());
  EXPECT_FALSE(DeepLinks::create({"1orvane"}, noop).has_value());
  EXPECT_TRUE(DeepLinks::create({"orvane"}, noop).has_value());
}

// A listener may leave out its target, and each registration gets an id of its own, which unlisten
// takes back as eventId. Listening and unlistening emit nothing, so the two entries in emitted
// come from emit and emit_to alone.
TEST_F(Router, EventsListenAndEmitToThePage) {
  auto first = call("plugin:event|listen", {{"event", "orvane:menu"}, {"target", "main"}});
  auto second = call("plugin:event|listen", {{"event", "orvane:menu"}});
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(
      call("plugin:event|unlisten", {{"event", "orvane:menu"}, {"eventId", *first}}).has_value());
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "x"}, {"payload", {{"a", 1}}}}).has_value());
  EXPECT_TRUE(call("plugin:event|emit_to",
                   {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "y"}})
                  .has_value());
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event, "x");
  EXPECT_EQ(emitted[0].payload, json({{"a", 1}}));
  // The target was sent as an object with a kind and a label; only the label reaches the emit
  // callback.
  EXPECT_EQ(emitted[1].target, "main");
  EXPECT_FALSE(call("plugin:event|listen", json::object()).has_value());
}

TEST_F(Router, ProcessRestartAnswersThenRestarts) {
  auto outcome = call("plugin:process|restart");
  EXPECT_TRUE(outcome.has_value());
  EXPECT_EQ(restarts, 1);
}

// The update panel closes the handle of every offered update; that must answer, not reject.
TEST_F(Router, ClosingAResourceAnswersNull) {
  // No resource with id 7 was ever handed out, yet closing it succeeds.
  auto closed = call("plugin:resources|close", {{"rid", 7}});
  ASSERT_TRUE(closed.has_value()) << closed.error();
  EXPECT_EQ(*closed, nullptr);
  for (json args : {json::object(), json{{"rid", "7"}}, json{{"rid", -1}}})
    EXPECT_FALSE(call("plugin:resources|close", args).has_value()) << args.dump();
}

TEST_F(Router, AppFacts) {
  EXPECT_EQ(*call("plugin:app|name"), "Orvane");
  EXPECT_EQ(*call("plugin:app|version"), std::string(config::version));
  // This is the string given to AppInfo in SetUp.
  EXPECT_EQ(*call("plugin:app|identifier"), "app.orvane.Test");
}

}  // namespace
}  // namespace orvane::host::shell
