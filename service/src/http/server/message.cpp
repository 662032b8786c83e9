/*
 * Stores header fields, decodes percent-escaped text and builds the JSON error answer. Header
 * lookups walk the stored pairs in order and compare names through iequals, so a field keeps the
 * spelling it arrived with while its case is ignored. Query parameters are decoded from the raw
 * query text on each lookup; nothing is cached in the Request.
 */
#include "http/server/message.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace orvane::service::http {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (plus_is_space && s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      // The decoded byte goes straight to the output and is not scanned again: "%2B" gives 2 * 16
      // + 11 = 43, a plus sign that stays one even in form decoding.
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

void Headers::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string name, std::string value) {
  // Removal comes first because it reads name, which the next line moves away.
  remove(name);
  add(std::move(name), std::move(value));
}

bool Headers::has(std::string_view name) const {
  return count(name) > 0;
}

std::string Headers::get(std::string_view name, std::size_t id) const {
  // id counts down only on a name match, so id 1 skips the first matching field and returns the
  // second.
  for (const auto& [k, v] : fields_)
    if (iequals(k, name) && id-- == 0) return v;
  return {};
}

std::size_t Headers::count(std::string_view name) const {
  return std::count_if(fields_.begin(), fields_.end(),
                       [&](const auto& f) { return iequals(f.first, name); });
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return iequals(f.first, name); });
}

std::string decode_path(std::string_view s) {
  return decode(s, false);
}
std::string decode_form(std::string_view s) {
  return decode(s, true);
}

std::optional<std::string> Request::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    // The raw text is split before decoding, so "%26" or "%3D" inside a value does not cut it
    // short.
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (decode_form(pair.substr(0, eq)) != name) continue;
    // A bare "a" counts as present with an empty value, unlike an absent name, which gives
    // nullopt.
    return eq == std::string_view::npos ? std::string() : decode_form(pair.substr(eq + 1));
  }
  return std::nullopt;
}

void set_json_error(Response& res, int status, std::string_view message) {
  res.status = status;
  res.headers.set("Cache-Control", "no-store");
  const nlohmann::json body = {{"error", message}};
  // The replace handler writes U+FFFD for invalid UTF-8 in the message, where the default handler
  // would throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

}  // namespace orvane::service::http
