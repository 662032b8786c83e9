#pragma once
// How long an item's texts may be. One check for every way an item is written
// (create, edit, and later import and capture), so none of them stores more.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"

namespace orvane::service {

struct TextLimit {
  std::string_view field;
  std::size_t max_code_points;
};

// The limit of a text field, or nullptr when the field is not limited here.
const TextLimit* text_limit(std::string_view field);
// 400 with the field's message when a string value in `body` is over its limit.
Result<void> check_text_sizes(const nlohmann::json& body);

}  // namespace orvane::service
