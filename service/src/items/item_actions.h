#pragma once
// Status actions, moves, follow-ups, promotion, links, notes and undo of one item.
#include <string>

#include "items/items.h"

namespace orvane::service {

// `action` is one of complete, cancel, adopt, reopen, pause, resume, archive.
Result<json> run_status_action(Items& items, const std::string& id, const std::string& action,
                               const json& body);
Result<json> promote_item(Items& items, const std::string& id, const json& body);
Result<json> move_item(Items& items, const std::string& id, const json& body);
Result<json> follow_up_item(Items& items, const std::string& id, const json& body);
Result<json> revert_event(Items& items, const std::string& id, const std::string& event_id);

Result<json> add_people(Items& items, const std::string& id, const json& body);
Result<json> remove_person(Items& items, const std::string& id, const std::string& person_id,
                           const std::string& role);
Result<json> add_relation(Items& items, const std::string& id, const json& body);
Result<json> remove_relation(Items& items, const std::string& id, const std::string& relation_id);
Result<json> add_note(Items& items, const std::string& id, const json& body);
Result<json> edit_note(Items& items, const std::string& id, const std::string& note_id,
                       const json& body);

}  // namespace orvane::service
