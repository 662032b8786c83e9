#pragma once
// Reads a request's JSON body. Nesting is measured by a linear scan before anything
// recursive runs, so a body nested tens of thousands of levels deep costs one pass and a
// 400, not a worker's stack. Messages are fixed texts: nothing the client sent is echoed.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/server/refusal.h"

namespace orvane::service::http {

inline constexpr int kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in `text` (brackets inside strings do not
// count), or stops counting once it passes `limit` and returns limit + 1.
int json_nesting_depth(std::string_view text, int limit = kMaxJsonDepth);

enum class BodyShape { Object, Any };

// An empty body reads as {}. Refuses with 400: nesting deeper than `max_depth`, text that
// is not JSON (invalid UTF-8 included), and with BodyShape::Object a non-object.
Expected<nlohmann::json, Refusal> read_json_body(std::string_view body,
                                                 BodyShape shape = BodyShape::Object,
                                                 int max_depth = kMaxJsonDepth);

}  // namespace orvane::service::http
