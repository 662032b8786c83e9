#pragma once
// The command dispatcher: the host's own commands `api_request`, `set_locale`, `save_text`.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/downloads.h"
#include "lib/invocation.h"
#include "lib/worker_pool.h"

namespace orvane::host {

class NativeApi;

struct CommandContext {
  std::function<std::shared_ptr<NativeApi>()> native_api;  // the shared state lookup
  std::function<std::expected<void, std::string>(std::string_view locale)> set_locale;
  // Run blocking bodies off the main thread: `api_request` bodies in the order they were
  // dispatched, one at a time; `save_text` bodies beside them, so a slow exchange never holds
  // up saving a file.
  std::function<void(std::function<void()>)> run_exchange;
  std::function<void(std::function<void()>)> run_file_work;
  // The bodies; replaceable so the dispatcher can be exercised without the network or disk.
  std::function<std::expected<nlohmann::ordered_json, std::string>(
      std::string_view window, const std::shared_ptr<NativeApi>&,
      const nlohmann::ordered_json& request)>
      api_request;
  std::function<std::expected<std::string, std::string>(
      std::string_view window, const std::string& text, const std::string& filename)>
      save_text;
};

// Fills `api_request` and `save_text` with the real bodies (the proxy and file saving into the
// folder `downloads_folder` finds).
void use_real_command_bodies(CommandContext& context, downloads::FolderLookup downloads_folder);

// The threads the bodies run on: one for exchanges (they run one at a time anyway, so they start
// in the order they were dispatched) and two for file work. Fixed, however many calls arrive.
class CommandWorkers {
 public:
  // Points the context's `run_exchange` and `run_file_work` here; outlive the context's use.
  void attach(CommandContext& context);

 private:
  WorkerPool exchanges_{1};
  WorkerPool file_work_{2};
};

enum class Dispatch { handled, not_handled };

// Runs on the main thread. Names match exactly (case-sensitive, whole string); any other name
// is not handled and the window shell rejects the invoke itself.
Dispatch dispatch_command(const Invocation& invocation, const Reply& reply,
                          const CommandContext& context);

}  // namespace orvane::host
