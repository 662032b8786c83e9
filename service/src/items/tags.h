#pragma once
// Tag names as the client stores them: NFKC, no leading "#", single spaces,
// Portuguese lower case; lists unique, at most 20 names of at most 48 UTF-16 units,
// sorted by Portuguese collation.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::service {

inline constexpr std::size_t kMaxTags = 20;
inline constexpr std::size_t kMaxTagLength = 48;

std::string normalize_tag(const std::string& text);
std::expected<std::vector<std::string>, std::string> normalize_tag_list(
    const nlohmann::json& value);
void sort_tags(std::vector<std::string>& tags);

}  // namespace orvane::service
