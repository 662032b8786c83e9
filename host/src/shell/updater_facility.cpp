// The updater facility: the page's commands check, download, install and download_and_install.
// Network and disk work run on a thread of their own; replies are safe from any thread, and
// progress events are handed to the main thread before they reach the page.
#include <glib.h>

#include <map>
#include <mutex>
#include <thread>

#include "shell/facilities.h"

namespace orvane::host::shell {

// Held through a shared_ptr by the Updater and by each detached thread, so a thread can finish its
// work after the Updater is gone. The mutex guards offers and next_rid; busy is atomic and is used
// without it.
struct Updater::State {
  UpdateClient client;
  EmitFn emit;
  std::mutex mutex;
  struct Offer {
    UpdateManifest manifest;
    // Empty until a download for this offer has succeeded.
    std::optional<std::filesystem::path> package;
  };
  std::map<std::int64_t, Offer> offers;  // by the id the page holds
  std::int64_t next_rid = 1;
  std::atomic<bool> busy{false};  // one download or install at a time

  // Returns a copy, so the slow download or install runs without the lock and is unaffected if the
  // map entry is erased meanwhile.
  std::optional<Offer> offer(std::int64_t rid) {
    std::lock_guard lock(mutex);
    auto it = offers.find(rid);
    if (it == offers.end()) return std::nullopt;
    return it->second;
  }
};

namespace {

// Runs on the main thread: the page's event channel is not thread-safe.
void emit_on_main(const std::shared_ptr<Updater::State>& state, std::string channel,
                  nlohmann::ordered_json payload) {
  using Task = std::function<void()>;
  // The task owns copies of all it needs, since the worker may have moved on by the time it runs.
  // The destroy callback below deletes it after its single run.
  auto* task = new Task([state, channel = std::move(channel), payload = std::move(payload)] {
    state->emit(config::main_window.label, channel, payload);
  });
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<Task*>(data); });
}

// Builds the object the page receives: a progress event of 4096 bytes becomes
// {"event":"Progress","data":{"chunkLength":4096}}. An unknown total length is sent as null, not
// left out.
nlohmann::ordered_json event_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::started: {
      nlohmann::ordered_json length = nullptr;
      if (event.content_length) length = *event.content_length;
      return {{"event", "Started"}, {"data", {{"contentLength", length}}}};
    }
    case DownloadEvent::Kind::progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEvent::Kind::finished:
      return {{"event", "Finished"}};
  }
  return nullptr;
}

// A missing, non-numeric, zero or negative timeout means none is passed on; 30000 gives 30
// seconds. The key is checked first because reading an absent key of a const JSON object is
// undefined.
std::optional<std::chrono::milliseconds> timeout_arg(const Invocation& invocation) {
  const auto& args = invocation.args;
  if (!args.contains("timeout") || !args["timeout"].is_number() || args["timeout"] <= 0)
    return std::nullopt;
  return std::chrono::milliseconds(args["timeout"].get<std::int64_t>());
}

}  // namespace

Updater::Updater(UpdaterSettings settings, EmitFn emit)
    : state_(std::make_shared<State>(UpdateClient(std::move(settings)), std::move(emit))) {}

void Updater::invoke(std::string_view command, const Invocation& invocation, const Reply& reply) {
  const std::string prefix = "plugin:updater|" + std::string(command);
  // The threads capture this copy instead of the Updater itself.
  auto state = state_;
  if (command == "check") {
    std::thread([state, reply, timeout = timeout_arg(invocation)] {
      auto found = state->client.check(timeout);
      if (!found) return reply.reject(found.error());
      if (!found->has_value()) return reply.resolve(nullptr);
      const UpdateManifest& m = **found;
      std::int64_t rid;
      {
        std::lock_guard lock(state->mutex);
        // Ids only grow and the map is sorted by them, so begin() is the oldest offer: storing id
        // 5 beside 1 to 4 drops 1.
        rid = state->next_rid++;
        state->offers[rid] = {m, std::nullopt};
        // The page closes its handles; keep only the few most recent in case it does not.
        while (state->offers.size() > 4) state->offers.erase(state->offers.begin());
      }
      nlohmann::ordered_json date = nullptr, body = nullptr;
      if (m.pub_date) date = *m.pub_date;
      if (m.notes) body = *m.notes;
      reply.resolve({{"rid", rid},
                     {"version", m.version_text},
                     {"currentVersion", state->client.settings().current_version},
                     {"date", date},
                     {"body", body}});
    }).detach();
    return;
  }
  if (command != "download" && command != "install" && command != "download_and_install")
    return reply.reject(std::string(name()) + "." + std::string(command) +
                        " is not available on this platform");

  const auto& args = invocation.args;
  // Arguments are checked before busy is taken, so a refused call does not block the next one.
  if (!args.contains("rid") || !args["rid"].is_number_integer())
    return reply.reject(argument_error(prefix, "rid", "an update id"));
  const std::int64_t rid = args["rid"].get<std::int64_t>();
  std::optional<std::string> channel;
  if (args.contains("onEvent") && args["onEvent"].is_string())
    channel = args["onEvent"].get<std::string>();
  const bool download = command != "install";
  const bool install = command != "download";

  // The exchange tests and sets in one step, so of two simultaneous calls just one gets through.
  if (state->busy.exchange(true))
    return reply.reject("An update is already being downloaded or installed.");
  std::thread([state, reply, rid, channel, download, install, timeout = timeout_arg(invocation)] {
    // Clears busy on every way out of the thread, early rejections included.
    struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy = false; }
    } release{state->busy};
    auto offer = state->offer(rid);
    if (!offer) return reply.reject("No update with id " + std::to_string(rid) + ".");
    if (download) {
      // Without a channel this stays an empty function and no events are sent.
      DownloadProgress progress;
      if (channel)
        progress = [&](const DownloadEvent& e) { emit_on_main(state, *channel, event_json(e)); };
      auto file = state->client.download(offer->manifest, progress, timeout);
      if (!file) return reply.reject(file.error());
      // The local copy serves the install step below; the map entry serves a later "install" call.
      // The entry is looked up again because newer checks may have evicted it during the download.
      offer->package = *file;
      std::lock_guard lock(state->mutex);
      if (auto it = state->offers.find(rid); it != state->offers.end()) it->second.package = *file;
    }
    if (install) {
      // Reached when "install" is called for an offer with no stored package.
      if (!offer->package) return reply.reject("The update has not been downloaded yet.");
      if (auto done = state->client.install(offer->manifest, *offer->package); !done)
        return reply.reject(done.error());
    }
    reply.resolve(nullptr);
  }).detach();
}

}  // namespace orvane::host::shell
