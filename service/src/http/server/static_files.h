#pragma once
// Serves the built web client. Compression happens at build time: next to a file the
// build may store file.br and file.gz, and the variant the client accepts is sent as it
// is. Paths that name no file fall back to index.html for the client's router, except
// under /assets/ (hashed names, cached for a year), where a missing file is a 404.
#include <filesystem>
#include <string_view>

#include "http/server/message.h"

namespace orvane::service::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  // For GET and HEAD (the server drops the body of a HEAD answer).
  void serve(const Request& req, Response& res) const;

 private:
  // The file inside the root that `relative` names, or empty.
  std::filesystem::path inside_root(const std::filesystem::path& relative) const;
  std::filesystem::path root_;
};

const char* mime_type_for(const std::filesystem::path& file);
// Whether an Accept-Encoding value admits `coding` (q > 0, named or through "*").
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding);

}  // namespace orvane::service::http
