#pragma once
// The people area's SQL, named, next to each other.
#include <string>
#include <string_view>

namespace orvane::service::people_sql {

// The people of an account (?1), by name.
std::string directory();
// Items linked to a person (?1) in an account (?2) that meet `condition`, in some roles
// (?3…) and open or not; `condition` and `order` are fixed texts of the rules.
std::string linked_items(std::string_view condition, std::size_t roles, std::size_t closed,
                         std::string_view order);
inline constexpr const char* kLinksOfPerson =
    "SELECT ip.item_id, ip.role FROM item_people ip JOIN items i ON i.id = ip.item_id "
    "WHERE ip.person_id = ? AND i.account_id = ? AND ip.item_id <> ip.person_id";
inline constexpr const char* kRelationsOfPerson =
    "SELECT CASE WHEN from_id = ?1 THEN to_id ELSE from_id END, kind FROM relations "
    "WHERE (from_id = ?1 OR to_id = ?1) AND account_id = ?2 AND from_id <> to_id";
inline constexpr const char* kDeletePerson = "DELETE FROM items WHERE id = ? AND account_id = ?";

}  // namespace orvane::service::people_sql
