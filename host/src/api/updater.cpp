/*
 * Carries out an update in three separate calls: check fetches the manifest and offers it only
 * when newer, download streams the package into the cache and verifies it, and install verifies it
 * once more before replacing the program. Both transfers get their curl handle from make_easy, so
 * they share the TLS, redirect and protocol rules and differ in their time limit and write
 * callback. Between the calls the client remembers nothing: the caller passes the manifest and the
 * package path back in, which is why download and install check them again.
 */
#include "api/updater.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "api/program_install.h"

namespace orvane::host {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed curl_easy_init or fopen needs no
// test here or in FileCloser.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
// The result of fclose is dropped, so download has to flush and check the file itself before it
// lets go of it.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// Redirects stay on https (release hosts commonly redirect to their storage).
Easy make_easy(const std::string& url, const UpdaterSettings& settings,
               std::chrono::milliseconds timeout) {
  const UpdateTransport transport = settings.transport;
  Easy easy(curl_easy_init());
  if (!easy) return easy;
  const char* protocols = transport == UpdateTransport::https_only ? "https" : "http,https";
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects have a protocol list of their own; without this line libcurl would use its default,
  // which also lets an https URL lead to plain http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Without this an HTTP error such as 404 would count as success and its error page would be
  // taken for the manifest or package.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) {
    // Only this CA, not the system store as well.
    curl_easy_setopt(e, CURLOPT_CAINFO, settings.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  // Keeps libcurl from using signals for its timeouts, which do not go well with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // Covers the whole transfer, connecting included, and not just a silent stretch.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Orvane updater");
  return easy;
}

constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

struct ManifestBody {
  std::string text;
  // Returning fewer bytes than offered makes libcurl abort with a write error, so an oversized
  // manifest fails in check and is never parsed. A body of exactly 1,048,576 bytes still fits.
  static size_t on_data(char* data, size_t size, size_t count, void* self) {
    auto* body = static_cast<ManifestBody*>(self);
    if (body->text.size() + size * count > kMaxManifestBytes) return 0;
    body->text.append(data, size * count);
    return size * count;
  }
};

// Receives the package body chunk by chunk. The pointers are borrowed: handle, file and progress
// function must outlive the transfer.
struct PackageSink {
  CURL* easy;
  std::FILE* file;
  const DownloadProgress* progress;
  std::uint64_t limit;
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;

  // Announces the download once. It is called on the first chunk because the response headers are
  // in by then; libcurl reports -1 when the server stated no length, and the event then carries
  // none.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    DownloadEvent event{DownloadEvent::Kind::started, std::nullopt, 0};
    if (length >= 0) event.content_length = static_cast<std::uint64_t>(length);
    // A stated length over the limit stops the transfer before anything is written, though the
    // started event still goes out.
    if (event.content_length && *event.content_length > limit) too_large = true;
    if (*progress) (*progress)(event);
  }

  static size_t on_data(char* data, size_t size, size_t count, void* self) {
    auto* sink = static_cast<PackageSink*>(self);
    const size_t n = size * count;
    sink->start();
    // The running count catches a server that states no length. With a limit of 100, 90 bytes
    // received and a chunk of 20, the sum is 110, so the whole chunk is refused.
    if (sink->too_large || sink->received + n > sink->limit) {
      sink->too_large = true;
      return 0;
    }
    if (std::fwrite(data, 1, n, sink->file) != n) return 0;
    sink->received += n;
    if (*sink->progress) (*sink->progress)({DownloadEvent::Kind::progress, std::nullopt, n});
    return n;
  }
};

// The version comes from the manifest, so characters that could form a path, such as a slash,
// become underscores: "1.2.0+a/b" gives "orvane-1.2.0_a_b".
std::string safe_file_name(std::string_view version) {
  std::string out = "orvane-";
  for (char c : version)
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
  return out;
}

}  // namespace

std::expected<std::optional<UpdateManifest>, std::string> UpdateClient::check(
    std::optional<std::chrono::milliseconds> timeout) const {
  if (!update_url_allowed(settings_.endpoint, settings_.transport))
    return std::unexpected("The update endpoint is not https: " + settings_.endpoint);
  auto current = SemVer::parse(settings_.current_version);
  if (!current) return std::unexpected(current.error());
  // A caller can shorten the configured time but not extend it: with 15 s configured, a request
  // for 5 s gives 5 s and one for 60 s gives 15 s. In download the caller's value replaces the
  // setting instead.
  auto limit = std::min(timeout.value_or(settings_.check_timeout), settings_.check_timeout);
  Easy easy = make_easy(settings_.endpoint, settings_, limit);
  if (!easy) return std::unexpected(std::string("Could not start the update check."));
  ManifestBody body;
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &ManifestBody::on_data);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  if (CURLcode rc = curl_easy_perform(easy.get()); rc != CURLE_OK)
    return std::unexpected(std::string("Could not fetch the update manifest: ") +
                           curl_easy_strerror(rc));
  auto manifest = parse_update_manifest(body.text, settings_.platform, settings_.transport);
  if (!manifest) return std::unexpected(manifest.error());
  // Older or equal versions are never offered: no rollback through the updater.
  if (manifest->version <= *current) return std::optional<UpdateManifest>{};
  return std::optional<UpdateManifest>(std::move(*manifest));
}

// The common gate of download and install. It compares versions again because the manifest comes
// from the caller, and it passes the version text on so that the package is checked against it as
// well as the signature.
std::expected<void, std::string> UpdateClient::verified(
    const UpdateManifest& update, const std::filesystem::path& package) const {
  auto current = SemVer::parse(settings_.current_version);
  if (!current) return std::unexpected(current.error());
  if (update.version <= *current)
    return std::unexpected("Version " + update.version_text + " is not newer than " +
                           settings_.current_version + ".");
  auto key = parse_minisign_public_key(settings_.pubkey);
  if (!key) return std::unexpected(key.error());
  return verify_update_package(*key, package, update.signature, update.version_text);
}

std::expected<std::filesystem::path, std::string> UpdateClient::download(
    const UpdateManifest& update, const DownloadProgress& progress,
    std::optional<std::chrono::milliseconds> timeout) const {
  if (!update_url_allowed(update.url, settings_.transport))
    return std::unexpected("The update package URL is not https: " + update.url);
  std::error_code ec;
  std::filesystem::create_directories(settings_.cache_dir, ec);
  if (ec) return std::unexpected("Could not create the update cache: " + ec.message());
  const auto target = settings_.cache_dir / safe_file_name(update.version_text);
  // The bytes go under a ".part" name and take the final name only after verification, so a broken
  // or refused download never lands there.
  auto partial = target;
  partial += ".part";
  {
    // "wb" empties any leftover partial file. The enclosing block closes the file before verified
    // reads it and before the rename.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
    if (!file) return std::unexpected(std::string("Could not write into the update cache."));
    Easy easy = make_easy(update.url, settings_, timeout.value_or(settings_.download_timeout));
    if (!easy) return std::unexpected(std::string("Could not start the download."));
    PackageSink sink{easy.get(), file.get(), &progress, settings_.max_package_bytes};
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &PackageSink::on_data);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(easy.get());
    // fwrite may have filled only the stdio buffer, so a full disk can first show up here.
    const bool flushed = std::fflush(file.get()) == 0;
    if (sink.too_large || rc != CURLE_OK || !flushed) {
      file.reset();
      std::filesystem::remove(partial, ec);
      // Tested before rc, because a refused chunk also makes libcurl report a write error, and
      // that text would hide the real reason.
      if (sink.too_large)
        return std::unexpected("The update package is larger than " +
                               std::to_string(settings_.max_package_bytes) + " bytes.");
      if (rc != CURLE_OK)
        return std::unexpected(std::string("Could not download the update: ") +
                               curl_easy_strerror(rc));
      return std::unexpected(std::string("Could not write into the update cache."));
    }
    sink.start();  // an empty body still announces itself
  }
  // Marks the end of the transfer, not of the checks: download can still return an error after
  // this event.
  if (progress) progress({DownloadEvent::Kind::finished, std::nullopt, 0});
  if (auto ok = verified(update, partial); !ok) {
    std::filesystem::remove(partial, ec);
    return std::unexpected(ok.error());
  }
  // Both names are in the same directory, so the rename copies no data, and it replaces an older
  // file of that name.
  std::filesystem::rename(partial, target, ec);
  if (ec) return std::unexpected("Could not keep the downloaded update: " + ec.message());
  return target;
}

std::expected<void, std::string> UpdateClient::install(const UpdateManifest& update,
                                                       const std::filesystem::path& package) const {
  if (auto ok = verified(update, package); !ok) return ok;
  if (settings_.program.empty())
    return std::unexpected(std::string("The installed program could not be found."));
  if (auto installed = install_program(package, settings_.program); !installed) return installed;
  // The installed copy is all that is needed now; the cache does not keep every release.
  std::error_code ignored;
  // The program is already in place, so failing to delete the cached package does not fail the
  // install.
  std::filesystem::remove(package, ignored);
  return {};
}

}  // namespace orvane::host
