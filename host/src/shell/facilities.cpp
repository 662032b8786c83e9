/*
 * Answers the page's facility commands, such as opening a link, writing to the clipboard or
 * restarting. FacilityRouter::route parses the command name, checks the calling window and the
 * grant, and hands the call to the facility of that name, which reads its arguments and answers
 * through the Reply. DeepLinks also works the other way: links from outside are filtered by
 * scheme, then emitted to the main window.
 */
#include "shell/facilities.h"

#include <algorithm>

#include <gtk/gtk.h>

#include "config/permissions.h"

namespace orvane::host::shell {

namespace {

std::string not_supported(std::string_view ns, std::string_view command) {
  return std::string(ns) + "." + std::string(command) + " is not available on this platform";
}

// A missing key and a value of another type both give nullopt, so callers report them with one
// argument error.
std::optional<std::string> string_arg(const Invocation& invocation, const char* key) {
  const auto& args = invocation.args;
  if (!args.contains(key) || !args[key].is_string()) return std::nullopt;
  return args[key].get<std::string>();
}

}  // namespace

void FacilityRouter::add(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
}

Facility* FacilityRouter::find(std::string_view name) const {
  // The first match in the order of adding wins; a second facility with the same name would never
  // be reached.
  for (const auto& facility : facilities_)
    if (facility->name() == name) return facility.get();
  return nullptr;
}

std::vector<std::string_view> FacilityRouter::names() const {
  std::vector<std::string_view> out;
  for (const auto& facility : facilities_) out.push_back(facility->name());
  return out;
}

// False means the name is not a facility command and the reply is untouched, so the caller still
// has to answer it. True means the call was rejected here or handed to a facility.
bool FacilityRouter::route(const Invocation& invocation, const Reply& reply) const {
  auto command = config::parse_facility_command(invocation.command);
  if (!command) return false;
  // Checked before the lookup, so a command that is not granted reads "not allowed" whether or not
  // its facility exists.
  if (invocation.window_label != config::main_window.label || !config::is_granted(*command)) {
    reply.reject(std::string(command->ns) + "." + std::string(command->command) + " not allowed");
    return true;
  }
  Facility* facility = find(command->ns);
  if (!facility) {
    reply.reject(not_supported(command->ns, command->command));
    return true;
  }
  facility->invoke(command->command, invocation, reply);
  return true;
}

std::expected<std::unique_ptr<DeepLinks>, std::string> DeepLinks::create(
    std::vector<std::string> schemes, EmitFn emit) {
  if (schemes.empty()) return std::unexpected(std::string("no deep-link scheme configured"));
  for (const auto& scheme : schemes) {
    // accepted compares schemes with what the parser returns, so one that does not come back
    // unchanged could never match a link and is refused here.
    auto parsed = config::url_scheme(scheme + ":");
    if (!parsed || *parsed != scheme) return std::unexpected("invalid deep-link scheme " + scheme);
  }
  return std::unique_ptr<DeepLinks>(new DeepLinks(std::move(schemes), std::move(emit)));
}

std::vector<std::string> DeepLinks::accepted(const std::vector<std::string>& urls) const {
  std::vector<std::string> out;
  for (const auto& url : urls) {
    auto scheme = config::url_scheme(url);
    if (scheme && std::ranges::find(schemes_, *scheme) != schemes_.end()) out.push_back(url);
  }
  return out;
}

bool DeepLinks::opened(const std::vector<std::string>& urls, bool at_start) {
  auto links = accepted(urls);
  if (links.empty()) return false;
  // Kept as well as emitted, because the page may not be listening yet at start; it can ask for
  // these links later with get_current. Links opened later do not replace them.
  if (at_start) start_ = links;
  emit_(config::main_window.label, new_url_event, links);
  return true;
}

void DeepLinks::invoke(std::string_view command, const Invocation&, const Reply& reply) {
  if (command != "get_current") {
    reply.reject(not_supported(name(), command));
    return;
  }
  if (start_)
    reply.resolve(*start_);
  else
    reply.resolve(nullptr);
}

std::expected<void, std::string> Opener::open(const std::string& url) {
  // The check sits here rather than in invoke, so it also covers direct calls to open.
  if (!config::opener_url_allowed(url)) return std::unexpected("Not allowed to open url " + url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // Copied into a string first, since clearing the error frees its message.
    std::string message = error ? error->message : "Could not open " + url;
    g_clear_error(&error);
    return std::unexpected(message);
  }
  return {};
}

void Opener::invoke(std::string_view command, const Invocation& invocation, const Reply& reply) {
  if (command != "open_url") {
    reply.reject(not_supported(name(), command));
    return;
  }
  auto url = string_arg(invocation, "url");
  if (!url) {
    reply.reject(argument_error("plugin:opener|open_url", "url", "a string"));
    return;
  }
  auto opened = open(*url);
  if (opened)
    reply.resolve(nullptr);
  else
    reply.reject(opened.error());
}

void Clipboard::invoke(std::string_view command, const Invocation& invocation, const Reply& reply) {
  if (command != "write_text") {
    reply.reject(not_supported(name(), command));
    return;
  }
  auto text = string_arg(invocation, "text");
  if (!text) {
    reply.reject(argument_error("plugin:clipboard-manager|write_text", "text", "a string"));
    return;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
  // Asks the clipboard manager to keep the text after this program has ended.
  gtk_clipboard_store(clipboard);
  reply.resolve(nullptr);
}

void Process::invoke(std::string_view command, const Invocation&, const Reply& reply) {
  if (command != "restart") {
    reply.reject(not_supported(name(), command));
    return;
  }
  // Answered before the restart is requested, as the page could not get an answer from a program
  // that has ended.
  reply.resolve(nullptr);
  restart_();
}

void Events::invoke(std::string_view command, const Invocation& invocation, const Reply& reply) {
  // Read before the command is looked at, so even an unknown command without an event name gets
  // the argument error.
  auto event = string_arg(invocation, "event");
  if (!event) {
    reply.reject(argument_error("plugin:event|" + std::string(command), "event", "a string"));
    return;
  }
  if (command == "listen") {
    // Only a number is handed out: the page's script keeps the handlers under these ids, which is
    // why unlisten has nothing to undo here.
    reply.resolve(next_id_++);
    return;
  }
  if (command == "unlisten") {
    reply.resolve(nullptr);
    return;
  }
  const auto& args = invocation.args;
  // An event sent without a payload is delivered with null.
  nlohmann::ordered_json payload = args.contains("payload") ? args["payload"] : nullptr;
  if (command == "emit") {
    emit_(config::main_window.label, *event, payload);
    reply.resolve(nullptr);
    return;
  }
  if (command == "emit_to") {
    // Only one window exists; a target naming another one reaches nobody.
    std::string target(config::main_window.label);
    // The target may be a plain label or an object holding one, so "main" and {"label": "main"}
    // mean the same. Without a usable label the main window stays the target.
    if (args.contains("target") && args["target"].is_string())
      target = args["target"].get<std::string>();
    if (args.contains("target") && args["target"].is_object() && args["target"].contains("label") &&
        args["target"]["label"].is_string())
      target = args["target"]["label"].get<std::string>();
    emit_(target, *event, payload);
    reply.resolve(nullptr);
    return;
  }
  reply.reject(not_supported(name(), command));
}

void Resources::invoke(std::string_view command, const Invocation& invocation, const Reply& reply) {
  if (command != "close") {
    reply.reject(not_supported(name(), command));
    return;
  }
  const auto& args = invocation.args;
  // The order matters: the type is checked before the value is read as a number. 3 passes, while
  // -1, 3.0 and "3" are rejected.
  if (!args.contains("rid") || !args["rid"].is_number_integer() ||
      args["rid"].get<long long>() < 0) {
    reply.reject(argument_error("plugin:resources|close", "rid", "a resource id"));
    return;
  }
  // No host-side resource outlives its command yet, so there is nothing to release.
  reply.resolve(nullptr);
}

// Each known command returns with its answer, so the rejection at the end is reached only by
// unknown ones.
void AppInfo::invoke(std::string_view command, const Invocation&, const Reply& reply) {
  if (command == "name") return reply.resolve(std::string(config::product_name));
  if (command == "version") return reply.resolve(version_);
  if (command == "identifier") return reply.resolve(identifier_);
  if (command == "shell_version") return reply.resolve(version_);
  if (command == "bundle_type") return reply.resolve(nullptr);
  if (command == "supports_multiple_windows") return reply.resolve(false);
  reply.reject(not_supported(name(), command));
}

}  // namespace orvane::host::shell
