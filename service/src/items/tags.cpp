/*
 * Brings tag names to one canonical spelling, so that different ways of writing a tag compare
 * equal as plain strings. normalize_tag_list walks a JSON array, passes its entries through
 * normalize_tag, drops empty and repeated names, checks the limits and hands the rest to
 * sort_tags. Limits and uniqueness are judged on the normalized names, not on the input.
 */
#include "items/tags.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "util/error.h"
#include "util/text.h"

namespace orvane::service {

namespace {

// White space as the client's String.prototype.trim and /\s/ see it: Unicode's
// White_Space without U+0085, plus U+FEFF.
bool is_js_space(UChar32 c) {
  if (c == 0x85) return false;
  return c == 0xFEFF || u_isUWhiteSpace(c);
}

// Moves by code point, so a surrogate pair is not split. `b` is an exclusive end, and text of
// white space alone comes back empty.
icu::UnicodeString trim_unicode(const icu::UnicodeString& s) {
  int32_t a = 0, b = s.length();
  while (a < b && is_js_space(s.char32At(a))) a = s.moveIndex32(a, 1);
  while (b > a) {
    int32_t prev = s.moveIndex32(b, -1);
    if (!is_js_space(s.char32At(prev))) break;
    b = prev;
  }
  return icu::UnicodeString(s, a, b - a);
}

}  // namespace

// NFKC goes first because it can itself produce spaces and "#" (a full-width one becomes the plain
// sign); the second trim takes the space left after the hashes. "  ## Casa   Nova " gives "casa
// nova", and "##" gives "", which a caller must expect.
std::string normalize_tag(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  if (U_SUCCESS(status)) s = nfkc->normalize(s, status);
  s = trim_unicode(s);
  int32_t start = 0;
  while (start < s.length() && s.charAt(start) == u'#') ++start;
  s = trim_unicode(icu::UnicodeString(s, start));
  icu::UnicodeString collapsed;
  bool in_space = false;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    UChar32 c = s.char32At(i);
    if (is_js_space(c)) {
      if (!in_space) collapsed.append(u' ');
      in_space = true;
    } else {
      collapsed.append(c);
      in_space = false;
    }
  }
  collapsed.toLower(icu::Locale("pt", "BR"));
  std::string out;
  collapsed.toUTF8String(out);
  return out;
}

void sort_tags(std::vector<std::string>& tags) {
  static std::mutex mutex;
  // Built on the first call and shared by later ones, hence the mutex. When ICU cannot supply it,
  // tags are sorted by bytes instead.
  static std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(
        icu::Collator::createInstance(icu::Locale("pt", "BR"), status));
    return U_SUCCESS(status) ? std::move(c) : nullptr;
  }();
  std::lock_guard lock(mutex);
  if (!collator) return std::sort(tags.begin(), tags.end());
  // Stable, so names that collate as equal keep their input order.
  std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    return collator->compareUTF8(a, b, status) == UCOL_LESS;
  });
}

std::expected<std::vector<std::string>, std::string> normalize_tag_list(
    const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected("Tags devem ser uma lista de nomes.");
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& entry : value) {
    if (!entry.is_string()) return std::unexpected("Tags devem ser uma lista de nomes.");
    std::string tag = normalize_tag(entry.get<std::string>());
    if (tag.empty() || !seen.insert(tag).second) continue;
    out.push_back(std::move(tag));
  }
  // Counted after repeats are gone: 22 entries with 3 repeats make 19 tags and pass.
  if (out.size() > kMaxTags)
    return std::unexpected(
        format_message("Use no máximo {0} tags por item.", {std::to_string(kMaxTags)}));
  for (const auto& tag : out)
    if (utf16_length(tag) > kMaxTagLength)
      return std::unexpected(
          format_message("Cada tag pode ter até {0} caracteres.", {std::to_string(kMaxTagLength)}));
  sort_tags(out);
  return out;
}

}  // namespace orvane::service
