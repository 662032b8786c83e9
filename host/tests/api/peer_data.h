#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::host::testing {

// Reads one of the peer data files of tests/fixtures/peer, failing clearly when one is missing.
inline nlohmann::json read_peer_data(const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(ORVANE_PEER_DIR) / name;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("peer test data missing: " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

}  // namespace orvane::host::testing
