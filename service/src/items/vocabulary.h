#pragma once
// The item vocabulary: types, statuses, roles, relation kinds, and which status
// each type starts in and may hold.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::service {

const std::vector<std::string>& item_types();
const std::vector<std::string>& item_statuses();
bool is_item_type(std::string_view type);
bool is_item_status(std::string_view status);
bool is_closed_status(std::string_view status);
const std::vector<std::string>& closed_statuses();
// The closed statuses as an SQL list of literals ("'done','cancelled',…"), for queries
// built from fixed parts.
const std::string& closed_statuses_sql();

// The status a new (or reopened, adopted) item of this type holds.
std::string initial_status(std::string_view type);
bool status_allowed(std::string_view type, std::string_view status);
// The closed status reached by completing an item of this type, or "" when it cannot be.
std::string completed_status(std::string_view type);
std::string cancelled_status(std::string_view type);

bool is_person_role(std::string_view role);
bool is_relation_kind(std::string_view kind);

// Item fields holding calendar dates ("YYYY-MM-DD") and timestamps.
bool is_date_field(std::string_view field);
bool is_timestamp_field(std::string_view field);

}  // namespace orvane::service
