#pragma once
// The compiled-in web client: a table of Brotli-compressed files keyed by URL path.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orvane::host {

struct AssetEntry {
  std::string_view path;  // "/index.html", "/assets/…"; the table is sorted by path
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t plain_size;
  std::span<const std::string_view> script_hashes;  // of the page's inline scripts (HTML only)
};

struct AssetTable {
  std::span<const AssetEntry> entries;
};

struct ServedAsset {
  const AssetEntry* entry;
  std::string_view content_type;
  std::string bytes;
};

// The table generated from the web client at build time.
const AssetTable& embedded_assets();

// Exact lookup; nullptr when absent.
const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// Lookup with the router fallback: path, then path + ".html", then "/index.html".
// "" and "/" mean "/index.html". Percent-escapes in the path are decoded first.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view path);

std::string_view content_type_for(std::string_view path);
bool is_html(std::string_view path);

std::expected<std::string, std::string> decompress(const AssetEntry& entry);

// resolve + decompress; fails only when the table has no "/index.html" or holds corrupt data.
std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view path);

// Checks that the table can serve the application (sorted, has the start page, sizes sane).
std::expected<void, std::string> validate(const AssetTable& table);

}  // namespace orvane::host
