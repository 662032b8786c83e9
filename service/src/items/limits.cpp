/*
 * Holds the length limits of an item's text fields and checks a request body against them.
 * check_text_sizes walks the table in its own order and stops at the first text that is too long,
 * so a body with several long texts reports just one. Limits count code points, not bytes, so
 * accented letters cost no more than plain ones.
 */
#include "items/limits.h"

#include <array>

#include "util/text.h"

namespace orvane::service {

namespace {

// Titles are one line; content is a Markdown page; the rest are a line or a paragraph.
constexpr std::array kLimits = {
    TextLimit{"title", 500},         TextLimit{"content", 200000},
    TextLimit{"outcome", 10000},     TextLimit{"definition_of_done", 10000},
    TextLimit{"review_note", 10000}, TextLimit{"source_url", 2048},
    TextLimit{"subtype", 100},       TextLimit{"source_kind", 100},
};

// A dot goes in wherever a multiple of three digits remains: 200000 becomes 200.000, while 500
// stays bare because i = 0 is skipped.
std::string thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

}  // namespace

const TextLimit* text_limit(std::string_view field) {
  for (const auto& limit : kLimits)
    if (limit.field == field) return &limit;
  return nullptr;
}

Result<void> check_text_sizes(const nlohmann::json& body) {
  if (!body.is_object()) return {};
  for (const auto& limit : kLimits) {
    auto it = body.find(std::string(limit.field));
    // Absent and non-string values pass: only length is judged here.
    if (it == body.end() || !it->is_string()) continue;
    const auto& text = it->get_ref<const std::string&>();
    // Bytes bound code points from above: most texts never need counting.
    if (text.size() <= limit.max_code_points || code_point_count(text) <= limit.max_code_points)
      continue;
    const std::string max = thousands(limit.max_code_points);
    if (limit.field == "title") return fail(400, "Título acima de " + max + " caracteres.");
    if (limit.field == "content") return fail(400, "Conteúdo acima de " + max + " caracteres.");
    return fail(
        400, format_message("Campo {0} acima de {1} caracteres.", {std::string(limit.field), max}));
  }
  return {};
}

}  // namespace orvane::service
