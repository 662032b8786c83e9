#include "lib/commands.h"

#include "api/native_api.h"
#include "lib/save_text.h"

namespace orvane::host {

std::string argument_error(std::string_view command, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

std::string unknown_command_error(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void use_real_command_bodies(CommandContext& context) {
  context.api_request = [](std::string_view window, const std::shared_ptr<NativeApi>& api,
                           const nlohmann::ordered_json& raw) -> std::expected<nlohmann::ordered_json, std::string> {
    auto request = parse_api_request(raw);
    if (!request) return std::unexpected(request.error());
    auto response = orvane::host::api_request(window, *api, *request);
    if (!response) return std::unexpected(response.error());
    return to_json(*response);
  };
  context.save_text = [](std::string_view window, const std::string& text, const std::string& filename) {
    return orvane::host::save_text(window, text, filename);
  };
}

namespace {

void start_api_request(const Invocation& invocation, const Reply& reply, const CommandContext& context) {
  auto api = context.native_api();
  if (!api) {
    reply.reject("state not managed for field `state` on command `api_request`");
    return;
  }
  nlohmann::ordered_json request = invocation.args.contains("request") ? invocation.args["request"] : nullptr;
  context.spawn([body = context.api_request, window = invocation.window_label, api = std::move(api),
                 request = std::move(request), reply] {
    auto result = body(window, api, request);
    if (result)
      reply.resolve(std::move(*result));
    else
      reply.reject(std::move(result.error()));
  });
}

void start_save_text(const Invocation& invocation, const Reply& reply, const CommandContext& context) {
  context.spawn([body = context.save_text, window = invocation.window_label, args = invocation.args, reply] {
    // Arguments are read here, off the main thread, like the rest of the body.
    for (const char* key : {"text", "filename"}) {
      if (!args.contains(key) || !args[key].is_string()) {
        reply.reject(argument_error("save_text", key, "a string"));
        return;
      }
    }
    auto result = body(window, args["text"].get<std::string>(), args["filename"].get<std::string>());
    if (result)
      reply.resolve(std::move(*result));
    else
      reply.reject(std::move(result.error()));
  });
}

void run_set_locale(const Invocation& invocation, const Reply& reply, const CommandContext& context) {
  const auto& args = invocation.args;
  if (!args.contains("locale") || !args["locale"].is_string()) {
    reply.reject(argument_error("set_locale", "locale", "a string"));
    return;
  }
  auto result = context.set_locale(args["locale"].get<std::string>());
  if (result)
    reply.resolve(nullptr);
  else
    reply.reject(result.error());
}

}  // namespace

Dispatch dispatch_command(const Invocation& invocation, const Reply& reply, const CommandContext& context) {
  if (invocation.command == "save_text") {
    start_save_text(invocation, reply, context);
    return Dispatch::handled;
  }
  if (invocation.command == "set_locale") {
    run_set_locale(invocation, reply, context);
    return Dispatch::handled;
  }
  if (invocation.command == "api_request") {
    start_api_request(invocation, reply, context);
    return Dispatch::handled;
  }
  return Dispatch::not_handled;
}

}  // namespace orvane::host
