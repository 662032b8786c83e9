/*
 * Declares helpers for UTF-8 strings that measure length in code points or UTF-16 units instead of
 * bytes.
 */
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::service {

std::string trim(std::string_view s);
std::string lower_ascii(std::string s);
std::size_t code_point_count(std::string_view utf8);
std::size_t utf16_length(std::string_view utf8);
std::string truncate_code_points(std::string_view utf8, std::size_t max);

}  // namespace orvane::service
