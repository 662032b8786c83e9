/*
 * Turns a typed phrase into a capture item, or returns the open capture that already holds the
 * same phrase. The text is checked and trimmed, then hashed in folded form; that key finds earlier
 * captures and is stored once the new item has an id. Later steps go through open_capture, which
 * suggest_for uses to refuse items that are not open captures. Refusals travel back as Result
 * errors with a status and a message.
 */
#include "captures/captures.h"

#include "captures/sql.h"
#include "util/crypto.h"
#include "util/fold.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// C0 controls but tab, line feed and carriage return; DEL; the C1 controls.
bool has_control_characters(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
    // In UTF-8 the C1 controls are C2 followed by 80 to 9F: C2 85 is refused, while C2 A0, a
    // no-break space, passes.
    if (c == 0xC2 && i + 1 < s.size()) {
      const unsigned char next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> capture_text(const nlohmann::json& body) {
  // contains() is false for JSON that is not an object, so such a body ends here too.
  if (!body.contains("text") || !body["text"].is_string())
    return fail(400, "A captura precisa de uma frase.");
  const std::string& raw = body["text"].get_ref<const std::string&>();
  // Bytes bound code points from above: counting only when it could matter.
  if (raw.size() > kCaptureMaxLength && code_point_count(raw) > kCaptureMaxLength)
    return fail(413, "Requisição muito grande.");
  if (has_control_characters(raw)) return fail(400, "Corpo JSON inválido.");
  // Trimming follows the length check, so surrounding blanks count towards the limit.
  std::string text = trim(raw);
  if (text.empty()) return fail(400, "A captura precisa de uma frase.");
  return text;
}

// Stored keys depend on the folding: a change to fold_phrase would stop older captures from
// matching.
std::string capture_key(std::string_view text) {
  return sha256_hex(fold_phrase(text));
}

void remember_capture(Database& db, const std::string& item_id, const std::string& account_id,
                      const std::string& key) {
  db.run(captures_sql::kAddCaptureKey, item_id, account_id, key);
}

Result<Captured> capture(Items& items, const nlohmann::json& body) {
  const std::string text = TRY(capture_text(body));
  const std::string key = capture_key(text);
  const std::string& account = items.actor().account_id;
  {
    static const std::string sql = captures_sql::open_capture_with_key();
    auto st = items.db().prepare(sql);
    st.bind_all(account, key);
    // The key was taken when the capture came in; a capture whose text was edited since
    // is the same capture only if its text still is.
    while (st.step()) {
      Item open = read_item(st);
      // A capture of "buy milk" edited to "buy bread" is still found by its old key but fails
      // here, so "buy milk" comes in as a new one.
      if (capture_key(open.content) == key) return Captured{std::move(open), true};
    }
  }
  const nlohmann::json draft = {
      {"type", "capture"}, {"title", suggest_text::title_of(text)}, {"content", text}};
  Item created = TRY(items.create(draft));
  // Comes after create because it needs the new id; a failed create returns earlier and leaves no
  // key behind.
  remember_capture(items.db(), created.id, account, key);
  return Captured{std::move(created), false};
}

Result<Item> open_capture(Items& items, const std::string& id) {
  auto found = items.load(id);
  // An item of another type gets the same 404 as a missing one.
  if (!found || found->type != "capture") return fail(404, "Captura não encontrada.");
  if (found->closed()) return fail(409, "Esta captura já foi processada.");
  return *found;
}

Result<Suggestion> suggest_for(Items& items, const std::string& id, const std::string& locale) {
  const Item capture = TRY(open_capture(items, id));
  SuggestInput input;
  // Blank content falls back to the title, so the suggestion still has words to work on.
  input.text = trim(capture.content).empty() ? capture.title : capture.content;
  input.today = items.today();
  input.locale = locale;
  auto st = items.db().prepare(captures_sql::kPeopleNames);
  st.bind(1, items.actor().account_id);
  while (st.step()) input.people.push_back({st.text(0), st.text(1)});
  return suggest(input);
}

}  // namespace orvane::service
