#pragma once
// Changes the Today page makes: putting an item into a day's focus (at most three open
// items per day) or taking it out, each with its history entry, and logging unplanned
// work as an item completed now.
#include <string>

#include "items/items.h"

namespace orvane::service {

inline constexpr int kFocusPerDay = 3;

// Body: `id`, `date` ("YYYY-MM-DD").
Result<void> add_focus(Items& items, const json& body);
Result<void> remove_focus(Items& items, const std::string& id);
// Body: `text`. The first line becomes the title, the whole text the content when it
// has more than that.
Result<Item> log_work(Items& items, const json& body);

}  // namespace orvane::service
