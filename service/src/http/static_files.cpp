/*
 * Answers web client requests from one directory on disk. serve turns the URL path into a path
 * under root_, follows links, and takes the file only if the result still lies inside root_;
 * otherwise it picks index.html or answers 404. The chosen file is read whole into memory on each
 * request and typed by its extension. root_ is set once in the constructor and only read
 * afterwards.
 */
#include "http/static_files.h"

#include <fstream>
#include <sstream>

namespace orvane::service {

namespace fs = std::filesystem;

namespace {

// Returns false only when the file cannot be opened, leaving `out` as it was. An empty file counts
// as read and gives an empty body.
bool read_file(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Vite names built assets like index-3f9a1c2b.js; those never change under one name.
bool is_hashed_asset(const std::string& url_path) {
  return url_path.rfind("/assets/", 0) == 0;
}

}  // namespace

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

// serve compares resolved paths with root_, so links in the root must be resolved too, or no file
// would match. If that fails, the path is kept as given.
StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = std::move(root);
}

void StaticFiles::serve(const httplib::Request& req, httplib::Response& res) const {
  res.set_header("X-Content-Type-Options", "nosniff");
  const std::string& url_path = req.path;
  fs::path file;
  bool found = false;
  // Only plain relative segments may name a file: no "..", no absolute parts.
  fs::path relative = fs::path(url_path).relative_path().lexically_normal();
  bool safe = !relative.empty() && url_path.find('\0') == std::string::npos;
  // Normalizing has already folded inner steps: "a/../b" arrives as "b" and passes, while "../b"
  // keeps its ".." and is refused.
  for (const auto& part : relative)
    if (part == ".." || part == ".") safe = false;
  if (safe) {
    std::error_code ec;
    fs::path candidate = fs::weakly_canonical(root_ / relative, ec);
    // Compares whole path components, not characters: with root /srv/web, the candidate
    // /srv/web2/a stops at "web2" and is refused.
    auto [end, _] = std::mismatch(root_.begin(), root_.end(), candidate.begin(), candidate.end());
    if (!ec && end == root_.end() && fs::is_regular_file(candidate, ec)) {
      file = candidate;
      found = true;
    }
  }
  if (!found) {
    // A missing asset is a real 404; every other path belongs to the client's router.
    if (is_hashed_asset(url_path)) {
      res.status = 404;
      res.set_content("Not found", "text/plain; charset=utf-8");
      return;
    }
    file = root_ / "index.html";
  }
  std::string body;
  if (!read_file(file, body)) {
    res.status = 404;
    res.set_content("Not found", "text/plain; charset=utf-8");
    return;
  }
  const bool is_index = file.filename() == "index.html";
  // index.html must be checked again each time, since it names the hashed files of the current
  // build.
  res.set_header("Cache-Control", found && is_hashed_asset(url_path) && !is_index
                                      ? "public, max-age=31536000, immutable"
                                      : "no-cache");
  res.status = 200;
  res.set_content(std::move(body), mime_type_for(file));
}

}  // namespace orvane::service
