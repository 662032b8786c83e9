#pragma once
// What the day and review tests share: a service whose clock starts at a chosen
// instant, a signed-in account in a chosen zone, and short ways to read lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "service_process.h"

namespace orvane::test {

inline ServiceProcess::Options at_instant(const std::string& instant,
                                          std::vector<std::string> args = {},
                                          std::vector<std::string> env = {}) {
  ServiceProcess::Options o;
  o.args = std::move(args);
  o.env = std::move(env);
  o.env.push_back("ORVANE_TEST_NOW=" + instant);
  return o;
}

inline void sign_in_at(Session& s, const std::string& email, const std::string& zone,
                       const std::string& locale = "pt-BR") {
  s.sign_in(email, locale);
  Reply me = s.patch("/api/me", {{"timezone", zone}, {"locale", locale}});
  ASSERT_EQ(me.status, 200) << me.text;
}

inline std::string id_of(const json& item) {
  return item["id"].get<std::string>();
}

// Titles of a list of items, sorted (the rules say which items, not in which order).
inline std::vector<std::string> title_set(const json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["title"]);
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

inline json section_of(const json& review_read, const std::string& key) {
  for (const auto& s : review_read["sections"])
    if (s["key"] == key) return s;
  return nullptr;
}

inline std::vector<std::string> keys_of(const json& review_read) {
  std::vector<std::string> out;
  for (const auto& s : review_read["sections"]) out.push_back(s["key"]);
  return out;
}

inline std::vector<std::string> titles_of(const json& review_read) {
  std::vector<std::string> out;
  for (const auto& s : review_read["sections"]) out.push_back(s["title"]);
  return out;
}

}  // namespace orvane::test
