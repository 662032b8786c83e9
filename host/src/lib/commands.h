#pragma once
// The command dispatcher: the host's own commands `api_request`, `set_locale`, `save_text`.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/invocation.h"

namespace orvane::host {

class NativeApi;

struct CommandContext {
  std::function<std::shared_ptr<NativeApi>()> native_api;  // the shared state lookup
  std::function<std::expected<void, std::string>(std::string_view locale)> set_locale;
  std::function<void(std::function<void()>)> spawn;  // runs a blocking body off the main thread
  // The bodies; replaceable so the dispatcher can be exercised without the network or disk.
  std::function<std::expected<nlohmann::ordered_json, std::string>(std::string_view window,
                                                                   const std::shared_ptr<NativeApi>&,
                                                                   const nlohmann::ordered_json& request)>
      api_request;
  std::function<std::expected<std::string, std::string>(std::string_view window, const std::string& text,
                                                       const std::string& filename)>
      save_text;
};

// Fills `api_request` and `save_text` with the real bodies (the proxy and file saving).
void use_real_command_bodies(CommandContext& context);

enum class Dispatch { handled, not_handled };

// Runs on the main thread. Names match exactly (case-sensitive, whole string); any other name
// is not handled and the window shell rejects the invoke itself.
Dispatch dispatch_command(const Invocation& invocation, const Reply& reply, const CommandContext& context);

}  // namespace orvane::host
