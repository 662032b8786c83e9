#pragma once
// People: the directory, one person's page with the work linked to them, and deleting
// a person with what that does to the items that named them.
#include <string>

#include <nlohmann/json.hpp>

#include "items/items.h"

namespace orvane::service {

// {"items": […]} with each person's counts.
std::string people_directory(Items& items);
// {"person": …, "waiting_from": […], …}.
Result<std::string> person_page(Items& items, const std::string& id);
Result<void> delete_person(Items& items, const std::string& id, const nlohmann::json& body);

}  // namespace orvane::service
