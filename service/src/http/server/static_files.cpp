/*
 * Serves files from one folder, with precompressed variants and cache headers, and falls back to
 * index.html for paths the client's own router handles. serve turns the decoded URL path into a
 * relative one, and inside_root resolves it and confirms that it names a regular file under the
 * root. An empty path stands for "no such file" throughout. The encoding is chosen last, from the
 * .br and .gz files lying next to the one found.
 */
#include "http/server/static_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace orvane::service::http {

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Vite names built assets like index-3f9a1c2b.js; those never change under one name.
bool is_hashed_asset(std::string_view url_path) {
  // rfind with position 0 can match only at the start, so this is a prefix test.
  return url_path.rfind("/assets/", 0) == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The q of one Accept-Encoding element ("br;q=0.5" → 0.5, "br" → 1).
double quality(std::string_view params) {
  for (std::size_t semi = params.find(';'); semi != std::string_view::npos;
       semi = params.find(';', semi + 1)) {
    std::string_view p = trim(params.substr(semi + 1, params.find(';', semi + 1) - semi - 1));
    // Other parameters are skipped; an element without a q falls through to 1.
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    p.remove_prefix(2);
    double q = 0, scale = 1;
    bool fraction = false;
    for (char c : p) {
      if (c == '.' && !fraction)
        fraction = true;
      else if (c >= '0' && c <= '9') {
        // scale shrinks tenfold with each digit after the point: "0.25" adds 2 * 0.1, then 5 *
        // 0.01. Any other character makes the whole value 0, which reads as not accepted.
        if (fraction)
          q += (c - '0') * (scale /= 10);
        else
          q = q * 10 + (c - '0');
      } else
        return 0;
    }
    return q;
  }
  return 1;
}

void not_found(Response& res) {
  res.status = 404;
  res.set_content("Not found", "text/plain; charset=utf-8");
}

}  // namespace

// Matches the last extension only, and by exact case. Since serve sends nosniff, a script or
// stylesheet type missing here would go out as octet-stream and browsers would not use it.
const char* mime_type_for(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json; charset=utf-8";
  if (ext == ".webmanifest") return "application/manifest+json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".ogg") return "audio/ogg";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  return "application/octet-stream";
}

// An element naming the coding outranks "*" wherever it stands: "gzip;q=0, *" refuses gzip and
// accepts br. An empty header accepts nothing, and of repeated elements the last one counts.
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding) {
  std::optional<double> named, star;
  std::string_view rest = accept_encoding;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view element = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::string_view name = trim(element.substr(0, element.find(';')));
    if (iequals(name, coding))
      named = quality(element);
    else if (name == "*")
      star = quality(element);
  }
  if (named) return *named > 0;
  return star && *star > 0;
}

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  // The root is resolved the same way as the candidates in inside_root, since the prefix
  // comparison there would fail if only one side had its links resolved.
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = std::move(root);
}

fs::path StaticFiles::inside_root(const fs::path& relative) const {
  std::error_code ec;
  const fs::path candidate = fs::weakly_canonical(root_ / relative, ec);
  if (ec) return {};
  // Symbolic links are resolved first, so a link cannot lead out of the folder either.
  auto [end, _] = std::mismatch(root_.begin(), root_.end(), candidate.begin(), candidate.end());
  // The comparison goes by path component, not by character, so a sibling folder "web2" does not
  // pass as lying inside "web". Directories fail the regular-file test and count as not found.
  if (end != root_.end() || !fs::is_regular_file(candidate, ec)) return {};
  return candidate;
}

void StaticFiles::serve(const Request& req, Response& res) const {
  res.set_header("X-Content-Type-Options", "nosniff");
  const std::string& url_path = req.path;
  // Only plain relative segments may name a file: no "..", no absolute parts.
  const fs::path relative = fs::path(url_path).relative_path().lexically_normal();
  // "/" gives an empty relative path and so ends at index.html. A NUL is refused because the
  // system's file calls would end the name there.
  bool safe = !relative.empty() && url_path.find('\0') == std::string::npos;
  // Normalizing has already folded "a/../b" into "b", so a ".." still present here climbs above
  // the start of the path.
  for (const auto& part : relative)
    if (part == ".." || part == ".") safe = false;
  fs::path file = safe ? inside_root(relative) : fs::path();
  const bool found = !file.empty();
  if (!found) {
    // A missing asset is a real 404; every other path belongs to the client's router.
    if (is_hashed_asset(url_path)) return not_found(res);
    file = inside_root("index.html");
    if (file.empty()) return not_found(res);
  }

  const std::string accept = req.get_header_value("Accept-Encoding");
  fs::path chosen = file;
  // br is tried before gzip, and q matters only as zero or not: "gzip, br;q=0.1" still gets br if
  // that file exists.
  for (const char* coding : {"br", "gzip"}) {
    if (!accepts_encoding(accept, coding)) continue;
    const std::string suffix = std::string_view(coding) == "br" ? ".br" : ".gz";
    // The variant passes through inside_root too, so a link named like one is held to the same
    // rule as the file itself.
    const fs::path variant = inside_root(file.lexically_relative(root_).string() + suffix);
    if (variant.empty()) continue;
    chosen = variant;
    res.set_header("Content-Encoding", coding);
    break;
  }
  std::string body;
  if (!read_file(chosen, body)) {
    // The header was set before the read, and the plain-text 404 body is not compressed.
    res.headers.remove("Content-Encoding");
    return not_found(res);
  }
  const bool is_index = file.filename() == "index.html";
  // Only an asset actually found may be kept for a year (31536000 seconds). index.html, also when
  // it stands in for another path, must be revalidated so that a new build's asset names are
  // picked up.
  res.set_header("Cache-Control", found && is_hashed_asset(url_path) && !is_index
                                      ? "public, max-age=31536000, immutable"
                                      : "no-cache");
  // Caches must key on Accept-Encoding whether or not a variant was sent this time.
  res.set_header("Vary", "Accept-Encoding");
  res.status = 200;
  // The type comes from file, not chosen: "app.js.br" is still JavaScript, and its own extension
  // would give octet-stream.
  res.set_content(std::move(body), mime_type_for(file));
}

}  // namespace orvane::service::http
