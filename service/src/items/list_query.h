#pragma once
// The item list and search: filters as the request names them, checked and turned into
// one query over bound values, and the page written as JSON text.
#include <optional>
#include <string>
#include <vector>

#include "items/items.h"

namespace orvane::service {

// The list's query parameters, as given (absent: not given).
struct ListRequest {
  std::optional<std::string> q, type, status, completion, include_closed, tags, date_field,
      date_from, date_to, order, dir, limit, offset;
};

// {"has_more": …, "items": […]} for one page.
Result<std::string> list_page(Items& items, const ListRequest& request);
// The tags in use in the account, optionally for some types ("action,waiting").
Result<std::vector<std::string>> tags_in_use(Items& items, const std::optional<std::string>& type);

struct ItemCounts {
  std::int64_t next = 0, waiting = 0, someday = 0;
};
ItemCounts item_counts(Items& items);

// Comma-separated values, without blanks or repeats.
std::vector<std::string> split_list(const std::string& text);

}  // namespace orvane::service
