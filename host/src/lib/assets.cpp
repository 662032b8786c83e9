/*
 * Serves the embedded web client from a sorted table of Brotli-compressed files. serve_asset ties
 * the steps together: it resolves the request path to an entry, unpacks that entry into a new
 * string and picks the content type from its extension. Lookups are binary searches and rely on
 * the table order, which validate checks along with the start page that every unknown path falls
 * back to.
 */
#include "lib/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>

namespace orvane::host {

namespace {

constexpr std::string_view index_path = "/index.html";

// Malformed escapes are kept as they are rather than refused: "a%20b" gives "a b", while "%zz" and
// a trailing "%2" stay unchanged. A plus sign is not turned into a space.
std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  auto it = std::ranges::lower_bound(table.entries, path, {}, &AssetEntry::path);
  // lower_bound yields the first path not less than the one asked for, so a missing path lands on
  // its neighbour or the end and has to be compared.
  if (it == table.entries.end() || it->path != path) return nullptr;
  return &*it;
}

// Unknown paths get the start page rather than an error, so the result is null only when the table
// lacks "/index.html" too.
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view raw_path) {
  std::string path = percent_decode(raw_path);
  if (path.empty() || path == "/") path = index_path;
  if (auto* entry = find_asset(table, path)) return entry;
  if (auto* entry = find_asset(table, path + ".html")) return entry;
  return find_asset(table, index_path);
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".avif", "image/avif"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext;
  for (char c : path.substr(dot))
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [suffix, type] : types)
    if (suffix == ext) return type;
  return "application/octet-stream";
}

bool is_html(std::string_view path) {
  return content_type_for(path).starts_with("text/html");
}

std::expected<std::string, std::string> decompress(const AssetEntry& entry) {
  std::string out(entry.plain_size, '\0');
  std::size_t size = out.size();
  // size goes in as the buffer's capacity and comes back as the decoded length. Data that unpacks
  // to more than plain_size fails in the decoder, and data that unpacks to less is caught by the
  // second test.
  auto result = BrotliDecoderDecompress(entry.compressed_size, entry.data, &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.plain_size)
    return std::unexpected("The embedded file " + std::string(entry.path) + " is damaged.");
  return out;
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table,
                                                    std::string_view path) {
  const AssetEntry* entry = resolve_asset(table, path);
  if (!entry) return std::unexpected(std::string("The embedded web client has no start page."));
  auto bytes = decompress(*entry);
  if (!bytes) return std::unexpected(bytes.error());
  // The type follows the entry found, not the path requested: "/settings" may be answered by
  // "/settings.html" or the start page and must then be sent as HTML.
  return ServedAsset{entry, content_type_for(entry->path), std::move(*bytes)};
}

std::expected<void, std::string> validate(const AssetTable& table) {
  // Has to come before find_asset, whose binary search means nothing on an unsorted table.
  if (!std::ranges::is_sorted(table.entries, {}, &AssetEntry::path))
    return std::unexpected(std::string("the asset table is not sorted"));
  if (!find_asset(table, index_path))
    return std::unexpected(std::string("the asset table has no /index.html"));
  for (const auto& entry : table.entries) {
    // A null data pointer is accepted only for an entry with no compressed bytes.
    if (!entry.path.starts_with('/') || (entry.data == nullptr && entry.compressed_size > 0))
      return std::unexpected("bad asset entry " + std::string(entry.path));
  }
  return {};
}

}  // namespace orvane::host
