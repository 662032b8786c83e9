#pragma once
// The platform facilities the page reaches through "plugin:<namespace>|<command>" calls,
// and the router that checks them against the page permissions.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/updater.h"
#include "config/app_config.h"
#include "lib/invocation.h"

namespace orvane::host::shell {

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;  // the namespace its commands use
  virtual void invoke(std::string_view command, const Invocation& invocation,
                      const Reply& reply) = 0;
};

// Routes facility commands; refuses what the permission table does not grant.
class FacilityRouter {
 public:
  void add(std::unique_ptr<Facility> facility);
  Facility* find(std::string_view name) const;
  // False when the name is not a facility command at all.
  bool route(const Invocation& invocation, const Reply& reply) const;
  std::vector<std::string_view> names() const;

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
};

// Delivers host events to the page in a window.
using EmitFn = std::function<void(std::string_view target, std::string_view event,
                                  const nlohmann::ordered_json&)>;

class DeepLinks final : public Facility {
 public:
  static constexpr std::string_view new_url_event = "deep-link://new-url";
  // Fails only for settings that are not URL schemes.
  static std::expected<std::unique_ptr<DeepLinks>, std::string> create(
      std::vector<std::string> schemes, EmitFn emit);
  std::string_view name() const override { return "deep-link"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;
  // Links handed to the program: kept as the start links, or passed on to the page.
  // Returns whether any of them was a link of our schemes (and so went to the page).
  bool opened(const std::vector<std::string>& urls, bool at_start);
  std::vector<std::string> accepted(const std::vector<std::string>& urls) const;

 private:
  DeepLinks(std::vector<std::string> schemes, EmitFn emit)
      : schemes_(std::move(schemes)), emit_(std::move(emit)) {}
  std::vector<std::string> schemes_;
  EmitFn emit_;
  std::optional<std::vector<std::string>> start_;
};

class Opener final : public Facility {
 public:
  std::string_view name() const override { return "opener"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;
  // Opens an allowed URL with the user's default application.
  static std::expected<void, std::string> open(const std::string& url);
};

class Clipboard final : public Facility {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;
};

// Checks for, downloads, verifies and installs updates (the work is UpdateClient's, on worker
// threads); progress goes to the page as events on the name the page gives in `onEvent`.
class Updater final : public Facility {
 public:
  Updater(UpdaterSettings settings, EmitFn emit);
  std::string_view name() const override { return "updater"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

class Process final : public Facility {
 public:
  explicit Process(std::function<void()> restart) : restart_(std::move(restart)) {}
  std::string_view name() const override { return "process"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;

 private:
  std::function<void()> restart_;
};

// Event listening and emitting between the page and the host.
class Events final : public Facility {
 public:
  explicit Events(EmitFn emit) : emit_(std::move(emit)) {}
  std::string_view name() const override { return "event"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;

 private:
  EmitFn emit_;
  std::uint64_t next_id_ = 1;
};

// Handles the page holds on host-side objects (an offered update). Closing one the host no
// longer keeps is not an error: the page closes its handles when it is done, whatever happened.
class Resources final : public Facility {
 public:
  std::string_view name() const override { return "resources"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;
};

// Read-only facts about the application.
class AppInfo final : public Facility {
 public:
  explicit AppInfo(std::string identifier, std::string version = std::string(config::version))
      : identifier_(std::move(identifier)), version_(std::move(version)) {}
  std::string_view name() const override { return "app"; }
  void invoke(std::string_view command, const Invocation& invocation, const Reply& reply) override;

 private:
  std::string identifier_;
  std::string version_;
};

}  // namespace orvane::host::shell
