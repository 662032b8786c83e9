#pragma once
// The reviews area's endpoints. With a model, suggestions for the day closing ask it.
#include <optional>

#include "ai/chat.h"

namespace orvane::service {
class App;
void register_review_routes(App& app, std::optional<ChatModel> model);
}  // namespace orvane::service
