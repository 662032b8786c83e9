#pragma once
// The updater's work without the window shell: fetch and check the manifest, download the
// package into the cache with progress, verify it, and put it in place.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "api/minisign.h"
#include "api/update_manifest.h"

namespace orvane::host {

struct UpdaterSettings {
  std::string endpoint;  // the manifest URL
  std::string pubkey;    // the minisign public key (any form parse_minisign_public_key takes)
  std::string current_version;  // of the running program
  std::string platform = std::string(current_platform_key());
  std::filesystem::path cache_dir;  // where packages are downloaded
  std::filesystem::path program;    // the installed program file an install replaces
  std::uint64_t max_package_bytes = 256ull << 20;
  std::chrono::milliseconds check_timeout{15000};
  std::chrono::milliseconds download_timeout{120000};
  UpdateTransport transport = UpdateTransport::https_only;
  // Trusted instead of the system CA store when set (a loopback test server's CA); the
  // shipped program leaves it empty.
  std::filesystem::path ca_file;
};

// The progress of one download, as the page's update flow reads it.
struct DownloadEvent {
  enum class Kind { started, progress, finished } kind;
  std::optional<std::uint64_t> content_length;  // started: when the server states it
  std::uint64_t chunk_length = 0;               // progress
};
using DownloadProgress = std::function<void(const DownloadEvent&)>;

class UpdateClient {
 public:
  explicit UpdateClient(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // The offered update when it is newer than the running version; nothing when it is not.
  std::expected<std::optional<UpdateManifest>, std::string> check(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  // Downloads the package into the cache and verifies it; answers the verified file.
  std::expected<std::filesystem::path, std::string> download(
      const UpdateManifest& update, const DownloadProgress& progress,
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
  // Verifies the downloaded file again (the cache is the user's to change) and installs it.
  std::expected<void, std::string> install(const UpdateManifest& update,
                                           const std::filesystem::path& package) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  std::expected<void, std::string> verified(const UpdateManifest& update,
                                            const std::filesystem::path& package) const;
  UpdaterSettings settings_;
};

}  // namespace orvane::host
