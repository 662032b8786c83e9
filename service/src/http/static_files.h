#pragma once
// Serves the built web client. Paths that name no file fall back to index.html so
// the client's router can handle them; hashed assets are cached for a year.
#include <httplib.h>

#include <filesystem>

namespace orvane::service {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  void serve(const httplib::Request& req, httplib::Response& res) const;

 private:
  std::filesystem::path root_;
};

const char* mime_type_for(const std::filesystem::path& file);

}  // namespace orvane::service
