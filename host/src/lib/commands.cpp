/*
 * Routes an invocation by its command name to the function that starts it, and makes sure the
 * caller gets an answer through Reply. api_request and save_text do their work in tasks handed to
 * the context's runners, while set_locale is done at once on the calling thread. Before
 * dispatching, the context needs all its functions: use_real_command_bodies sets the two bodies
 * and CommandWorkers::attach the two runners, while native_api and set_locale have to be supplied
 * separately.
 */
#include "lib/commands.h"

#include "api/native_api.h"
#include "lib/save_text.h"

namespace orvane::host {

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view expected) {
  return "The argument \"" + std::string(key) + "\" of " + std::string(command) + " must be " +
         std::string(expected) + ".";
}

std::string arguments_not_an_object(std::string_view command) {
  return "The arguments of " + std::string(command) + " must be an object.";
}

std::string unknown_command_error(std::string_view command) {
  return "Unknown command \"" + std::string(command) + "\".";
}

void use_real_command_bodies(CommandContext& context, downloads::FolderLookup downloads_folder) {
  // A request that does not parse and an exchange that fails both come back as an error text,
  // which start_api_request turns into a rejection.
  context.api_request =
      [](std::string_view window, const std::shared_ptr<NativeApi>& api,
         const nlohmann::ordered_json& raw) -> std::expected<nlohmann::ordered_json, std::string> {
    auto request = parse_api_request(raw);
    if (!request) return std::unexpected(request.error());
    auto response = orvane::host::api_request(window, *api, *request);
    if (!response) return std::unexpected(response.error());
    return to_json(*response);
  };
  // The folder lookup is moved into the lambda because it is used on each later save, long after
  // this function has returned.
  context.save_text = [folder = std::move(downloads_folder)](std::string_view window,
                                                             const std::string& text,
                                                             const std::string& filename) {
    return orvane::host::save_text(window, text, filename, folder);
  };
}

void CommandWorkers::attach(CommandContext& context) {
  // The lambdas hold this, so the workers must stay at the same address for as long as the context
  // can post tasks.
  context.run_exchange = [this](std::function<void()> task) { exchanges_.post(std::move(task)); };
  context.run_file_work = [this](std::function<void()> task) { file_work_.post(std::move(task)); };
}

namespace {

void start_api_request(const Invocation& invocation, const Reply& reply,
                       const CommandContext& context) {
  auto api = context.native_api();
  if (!api) {
    // Only before the set-up step has created it.
    reply.reject(std::string(kConnectionNotReady));
    return;
  }
  // A missing "request" is passed on as null, so judging the request is left to the body on the
  // worker.
  nlohmann::ordered_json request =
      invocation.args.contains("request") ? invocation.args["request"] : nullptr;
  // The task owns copies of all it needs, because the invocation and context references may no
  // longer be valid when it runs. The shared pointer keeps the API object alive until the exchange
  // is over.
  context.run_exchange([body = context.api_request, window = invocation.window_label,
                        api = std::move(api), request = std::move(request), reply] {
    auto result = body(window, api, request);
    if (result)
      reply.resolve(std::move(*result));
    else
      reply.reject(std::move(result.error()));
  });
}

void start_save_text(const Invocation& invocation, const Reply& reply,
                     const CommandContext& context) {
  context.run_file_work(
      [body = context.save_text, window = invocation.window_label, args = invocation.args, reply] {
        // Arguments are read here, off the main thread, like the rest of the body.
        for (const char* key : {"text", "filename"}) {
          // Checked in list order, so when both are wrong the error names "text". Returning after
          // the rejection keeps the reply from being answered twice.
          if (!args.contains(key) || !args[key].is_string()) {
            reply.reject(argument_error("save_text", key, "a string"));
            return;
          }
        }
        auto result =
            body(window, args["text"].get<std::string>(), args["filename"].get<std::string>());
        if (result)
          reply.resolve(std::move(*result));
        else
          reply.reject(std::move(result.error()));
      });
}

void run_set_locale(const Invocation& invocation, const Reply& reply,
                    const CommandContext& context) {
  const auto& args = invocation.args;
  if (!args.contains("locale") || !args["locale"].is_string()) {
    reply.reject(argument_error("set_locale", "locale", "a string"));
    return;
  }
  // Runs before dispatch_command returns, so a slow set_locale would hold up the calling thread.
  auto result = context.set_locale(args["locale"].get<std::string>());
  if (result)
    reply.resolve(nullptr);
  else
    reply.reject(result.error());
}

}  // namespace

// handled means that the reply is taken care of, even if the command was rejected or is still
// waiting for a worker. On not_handled the reply has not been touched, so the caller has to answer
// it.
Dispatch dispatch_command(const Invocation& invocation, const Reply& reply,
                          const CommandContext& context) {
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
