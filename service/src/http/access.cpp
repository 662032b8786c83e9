/*
 * Decides what a request needs and whether a credential may make it. need_of maps method and path
 * to a Need, and refuse checks that Need against the permissions, returning a 403 with its message
 * or nothing. Separately, autonomy_operation gives the request an operation name, looking into the
 * body where the path is not enough. The functions keep no state between calls apart from constant
 * patterns, and in both mappings the first matching rule wins.
 */
#include "http/access.h"

#include <regex>

#include "http/server/message.h"

namespace orvane::service {

namespace {

// substr shortens the length to what is there, so a string shorter than the prefix compares
// unequal instead of throwing.
bool starts(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The whole path must match, not a part of it: "/api/items/7" fits the item pattern,
// "/api/items/7/move" does not.
bool matches(std::string_view path, const std::regex& re) {
  return std::regex_match(path.begin(), path.end(), re);
}

// Presence is what counts, so a date set to null, which clears it, is a date change too.
bool has_date_field(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  for (const char* f : {"due_date", "follow_up_date", "waiting_since", "happens_at"})
    if (body.contains(f)) return true;
  return false;
}

}  // namespace

// Special paths are tested before the last line's split into read and write. Without that order, a
// GET of /api/export would need only GtdRead. Reads under /api/plugins/ do fall through to that
// split.
Need need_of(std::string_view method, std::string_view path) {
  if (starts(path, "/api/agents") || starts(path, "/api/auth/")) return Need::HumanAdmin;
  if (starts(path, "/api/mcp-oauth/")) return Need::HumanOnly;
  if (path == "/api/me") return http::is_read_method(method) ? Need::GtdRead : Need::HumanOnly;
  if (starts(path, "/api/plugins/") && !http::is_read_method(method)) return Need::HumanPlugin;
  if (path == "/api/export") return Need::Export;
  if (path == "/api/import") return Need::Import;
  if (path == "/api/autonomy" || starts(path, "/api/autonomy/")) return Need::Autonomy;
  return http::is_read_method(method) ? Need::GtdRead : Need::GtdWrite;
}

std::optional<Refusal> refuse(Need need, const Permissions& p) {
  switch (need) {
    case Need::GtdRead:
      return std::nullopt;
    case Need::GtdWrite:
      if (p.gtd_write) return std::nullopt;
      return Refusal{403, "A credencial não tem permissão de escrita GTD."};
    case Need::Export:
      if (p.export_data) return std::nullopt;
      return Refusal{403, "A credencial não tem permissão de exportação."};
    case Need::Import:
      // Importing also writes records, so the import permission alone is not enough.
      if (p.import_data && p.gtd_write) return std::nullopt;
      return Refusal{403, "A credencial não tem permissão de importação."};
    case Need::Autonomy:
      if (p.autonomy) return std::nullopt;
      return Refusal{403, "A credencial não tem permissão de autonomia."};
    // No permission flag satisfies the three human needs; they differ only in the message.
    case Need::HumanAdmin:
      return Refusal{403, "Administração da conta exige autenticação humana."};
    case Need::HumanOnly:
      return Refusal{403, "Esta operação é restrita ao usuário."};
    case Need::HumanPlugin:
      return Refusal{403, "A conexão de plugins exige autenticação humana."};
  }
  // Reached only if need holds a value outside the cases above, and then the answer is a refusal.
  return Refusal{403, "Esta operação é restrita ao usuário."};
}

// An empty result means the request has no operation name. Among reads, only the export has one.
std::optional<std::string> autonomy_operation(std::string_view method, std::string_view path,
                                              const nlohmann::json& body) {
  static const std::regex item(R"(/api/items/[^/]+)");
  static const std::regex item_action(R"(/api/items/[^/]+/([a-z-]+)(/.*)?)");
  static const std::regex capture_process(R"(/api/captures/[^/]+/process)");
  static const std::regex review(R"(/api/reviews/[^/]+)");
  static const std::regex review_complete(R"(/api/reviews/[^/]+/complete)");
  static const std::regex review_step(R"(/api/reviews/[^/]+/(activate|reopen|suggest))");
  static const std::regex event_links(R"(/api/calendar/events/[^/]+/(people|meetings))");

  if (http::is_read_method(method))
    return path == "/api/export" ? std::optional<std::string>("export.read") : std::nullopt;
  if (method == "POST" && path == "/api/captures") return "capture.create";
  if (method == "POST" && matches(path, capture_process)) return "item.create";
  if (method == "POST" && path == "/api/items") return "item.create";
  // A PATCH with both a title and "due_date" counts as item.schedule: one date field decides.
  if (method == "PATCH" && matches(path, item))
    return has_date_field(body) ? "item.schedule" : "item.update";
  std::match_results<std::string_view::const_iterator> m;
  if (std::regex_match(path.begin(), path.end(), m, item_action)) {
    // The group holds the segment after the id: "/api/items/7/relations/3" gives "relations". With
    // DELETE that is not relation.create, so it ends as item.update.
    const std::string action = m[1].str();
    if (action == "complete") return "item.complete";
    if (action == "promote") return "item.create";
    if (action == "follow-up") return "item.delegate";
    if (action == "move")
      return body.is_object() && body.value("to", "") == "waiting" ? "item.delegate"
                                                                   : "item.update";
    if (action == "relations" && method == "POST") return "relation.create";
    return "item.update";
  }
  if (path == "/api/today/focus" || starts(path, "/api/today/focus/")) return "item.schedule";
  if (method == "POST" && path == "/api/reviews") return "review.prepare";
  if (matches(path, review_complete)) return "review.complete";
  if (matches(path, review_step) || (method == "PATCH" && matches(path, review)))
    return "review.prepare";
  if (matches(path, event_links)) return "relation.create";
  return std::nullopt;
}

}  // namespace orvane::service
