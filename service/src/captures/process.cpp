// Processing a capture: into items (all of them with their people and their link back
// to the capture, or none), as resolved, or discarded. The caller's transaction makes it
// one write.
#include <algorithm>

#include "captures/captures.h"
#include "items/vocabulary.h"
#include "util/text.h"

namespace orvane::service {

namespace {

using nlohmann::json;

// One capture is a few things at most; more is a mistake of the caller.
constexpr std::size_t kMaxDrafts = 10;

// The closed list of types a draft may ask for. item_body answers 400 to anything else, and turns
// "capture" away earlier with a message of its own.
bool is_destination(std::string_view type) {
  for (std::string_view t : {"action", "waiting", "someday", "project", "agenda", "meeting",
                             "reference", "note", "goal"})
    if (type == t) return true;
  return false;
}

std::string titles_of(const std::vector<Item>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item.title;
  return out;
}

// The people of a draft that exist in this account under a known role; every other
// entry is dropped with a warning rather than failing the whole processing.
Result<json> people_of(Items& items, const json& draft, std::vector<std::string>& warnings) {
  json kept = json::array();
  // No people, or null, means nobody. Any other value that is not an array fails the whole
  // request, while a bad entry inside the array costs only a warning.
  if (!draft.contains("people") || draft["people"].is_null()) return kept;
  if (!draft["people"].is_array()) return fail(400, "Pessoas do item inválidas.");
  for (const auto& entry : draft["people"]) {
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
      warnings.push_back("Vínculo de pessoa inválido.");
      continue;
    }
    const std::string id = entry["id"];
    // A role that is absent or not a string counts as "involved". A string that is_person_role
    // does not know drops the person instead of falling back to that default.
    const std::string role = entry.contains("role") && entry["role"].is_string()
                                 ? entry["role"].get<std::string>()
                                 : "involved";
    if (!is_person_role(role)) {
      warnings.push_back("Papel de pessoa inválido.");
      continue;
    }
    // An id that loads an item of another type gets the same warning as an id that loads nothing,
    // so a project's id never ends up among the people.
    auto person = items.load(id);
    if (!person || person->type != "person") {
      warnings.push_back(format_message("Pessoa {0} não encontrada.", {id}));
      continue;
    }
    kept.push_back({{"id", id}, {"role", role}});
  }
  return kept;
}

// The item to create from one draft, in the shape POST /api/items takes.
Result<json> item_body(Items& items, const Item& capture, const json& draft,
                       std::vector<std::string>& warnings) {
  // These checks come first because the lines below read the type as a string without testing it
  // again.
  if (!draft.is_object() || !draft.contains("type") || !draft["type"].is_string())
    return fail(400, "Destino precisa de tipo válido e título.");
  const std::string type = draft["type"];
  if (type == "capture") return fail(400, "Uma captura precisa de um destino diferente da Inbox.");
  if (!is_destination(type))
    return fail(400, format_message("Destino inválido para processamento: {0}.", {type}));
  // The capture's title stands in when the draft's is missing, null or blank after trimming. A
  // title of another JSON type is an error.
  std::string title = capture.title;
  if (draft.contains("title") && !draft["title"].is_null()) {
    if (!draft["title"].is_string()) return fail(400, "Destino precisa de tipo válido e título.");
    if (const std::string t = trim(draft["title"].get<std::string>()); !t.empty()) title = t;
  }

  // origin_id and source_kind are the link back to the capture. The content starts as the
  // capture's whole text.
  json body = {{"type", type},
               {"title", title},
               {"content", capture.content},
               {"origin_id", capture.id},
               {"source_kind", "capture"}};
  // Unlike a blank title, an empty string here does replace the capture's text; only a missing or
  // non-string content keeps it.
  if (draft.contains("content") && draft["content"].is_string()) body["content"] = draft["content"];
  // Copied as they came, with no check of form or type at this point. Null counts as not given.
  for (const char* key : {"tags", "due_date", "follow_up_date", "waiting_since", "outcome"})
    if (draft.contains(key) && !draft[key].is_null()) body[key] = draft[key];
  if (draft.contains("project_id") && draft["project_id"].is_string() &&
      !draft["project_id"].get<std::string>().empty()) {
    // A project_id that does not load a project costs a warning, and the item goes on without a
    // project.
    const std::string project_id = draft["project_id"];
    auto project = items.load(project_id);
    if (project && project->type == "project")
      body["project_id"] = project_id;
    else
      warnings.push_back(
          format_message("Referência {0}={1} não encontrada.", {"project_id", project_id}));
  }
  body["people"] = TRY(people_of(items, draft, warnings));
  return body;
}

// What the new item still lacks for its kind, said once it exists.
void note_gaps(const Item& item, const json& people, bool action_in_same_processing,
               std::vector<std::string>& warnings) {
  // An empty role matches any person, so has_role("") asks whether the list has anybody at all.
  const auto has_role = [&](std::string_view role) {
    return std::any_of(people.begin(), people.end(),
                       [&](const json& p) { return role.empty() || p["role"] == role; });
  };
  if (item.type == "waiting" && !has_role("responsible"))
    warnings.push_back(format_message(
        "Espera \"{0}\": sem responsável identificado; complete o registro.", {item.title}));
  if (item.type == "waiting" && !item.follow_up_date)
    warnings.push_back(format_message(
        "Espera \"{0}\": sem follow-up definido; defina quando cobrar.", {item.title}));
  if (item.type == "agenda" && !has_role(""))
    warnings.push_back(format_message("Pauta \"{0}\": sem pessoa vinculada.", {item.title}));
  // The project is not linked to the action here; one action draft anywhere in the same request is
  // enough to silence this warning.
  if (item.type == "project" && !action_in_same_processing)
    warnings.push_back(
        format_message("Projeto \"{0}\" sem Next no mesmo processamento.", {item.title}));
}

// Creates the items in the order of the drafts. The warnings of all drafts go into the one list,
// in that same order.
Result<std::vector<Item>> create_items(Items& items, const Item& capture, const json& drafts,
                                       std::vector<std::string>& warnings) {
  if (!drafts.is_array() || drafts.empty())
    return fail(400, "Informe ao menos um destino para a captura.");
  if (drafts.size() > kMaxDrafts) return fail(400, "Muitos destinos em uma única captura.");
  // Looked up over all drafts before the first item exists, so a project listed ahead of its
  // action gets no warning. Drafts not yet checked pass through here, hence the tests for an
  // object and for the key.
  const bool has_action = std::any_of(drafts.begin(), drafts.end(), [](const json& d) {
    return d.is_object() && d.contains("type") && d["type"] == "action";
  });
  std::vector<Item> created;
  const std::string note = format_message("Criado a partir da captura {0}.", {capture.title});
  for (const auto& draft : drafts) {
    // An error in the third draft returns when two items have already been created. Nothing here
    // takes them back, so the caller must not commit after a failure.
    const json body = TRY(item_body(items, capture, draft, warnings));
    const Item item = TRY(items.create(body, note));
    note_gaps(item, body["people"], has_action, warnings);
    created.push_back(item);
  }
  return created;
}

}  // namespace

Result<Processed> process_capture(Items& items, const std::string& id, const json& body) {
  // Comes before any write, so a capture that is missing or already processed creates no items.
  const Item capture = TRY(open_capture(items, id));
  // A body without a string resolution gives an empty one, which ends below in "Informe o
  // destino." rather than in the message for an unknown resolution.
  const std::string resolution = body.contains("resolution") && body["resolution"].is_string()
                                     ? body["resolution"].get<std::string>()
                                     : std::string();
  Processed out;
  if (resolution == "done") {
    items.set_status(capture, "processed", "Resolvida diretamente pelo usuário.");
  } else if (resolution == "discard") {
    items.set_status(capture, "discarded", "");
  } else if (resolution == "items") {
    // Without "items" a null goes in, which create_items refuses with 400 because it is not an
    // array. The status changes only after this succeeds, so a failed draft does not close the
    // capture.
    out.created = TRY(create_items(items, capture, body.contains("items") ? body["items"] : json(),
                                   out.warnings));
    items.set_status(capture, "processed",
                     format_message("Captura processada em: {0}.", {titles_of(out.created)}));
  } else if (resolution.empty()) {
    return fail(400, "Informe o destino.");
  } else {
    return fail(400, format_message("Destino inválido para processamento: {0}.", {resolution}));
  }
  // Loaded again because the copy read at the start still has the status from before set_status.
  out.capture = TRY(items.load(id));
  return out;
}

}  // namespace orvane::service
