#pragma once
// Runs the real orvane-service on a free loopback port with a fresh data folder, and
// talks to it over HTTP like the web client does.
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::test {

using nlohmann::json;

struct Reply {
  int status = 0;
  json body;  // parsed JSON (null when the body is not JSON)
  std::string text;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

class ServiceProcess {
 public:
  struct Options {
    std::optional<std::filesystem::path> web_dir;
    std::string auth = "local";
    std::vector<std::string> args = {};  // more flags (--public-origin …)
    // More environment, "NAME=value": ORVANE_TEST_NOW (the instant the service's clock
    // starts at), ORVANE_AI_KEY.
    std::vector<std::string> env = {};
    // Where the service's standard error goes; when unset it is inherited and the
    // request log is off.
    std::optional<std::filesystem::path> stderr_file = std::nullopt;
  };
  // A fresh temporary data folder.
  explicit ServiceProcess(Options options);
  ServiceProcess() : ServiceProcess(Options{}) {}
  // Reuses an existing data folder (restart after a crash).
  ServiceProcess(std::filesystem::path data_dir, Options options);
  ~ServiceProcess();

  void stop();       // SIGTERM, wait
  void kill_hard();  // SIGKILL, wait
  int exit_status() const { return exit_status_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }  // for the benches' memory figures
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::filesystem::path release_data_dir();  // keeps the folder after destruction

 private:
  void start();
  Options options_;
  std::filesystem::path data_dir_;
  bool owns_data_ = true;
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = -1;
};

// A client holding one session cookie, sending the account header on scoped calls.
class Session {
 public:
  explicit Session(const ServiceProcess& service);
  Reply get(const std::string& path, httplib::Headers extra = {});
  Reply post(const std::string& path, const json& body, httplib::Headers extra = {});
  Reply post_raw(const std::string& path, const std::string& body, httplib::Headers extra = {});
  Reply patch(const std::string& path, const json& body, httplib::Headers extra = {});
  Reply put(const std::string& path, const json& body, httplib::Headers extra = {});
  Reply del(const std::string& path, const json& body = nullptr, httplib::Headers extra = {});

  // Runs the whole e-mail code flow in "local" mode; returns the account.
  json sign_in(const std::string& email, const std::string& locale = "pt-BR");
  std::string cookie;
  std::string account_id;

  // Creates an item and returns it (asserting success).
  json create(const json& body);
  json read(const std::string& id);

 private:
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             httplib::Headers extra);
  std::string host_;
  int port_;
};

std::filesystem::path make_temp_dir(const std::string& prefix);

// Runs orvane-service with these arguments to its end: exit code (or -1 when it did not
// exit normally) and its standard output and error together.
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};
ProgramRun run_service_program(const std::vector<std::string>& args,
                               std::vector<std::string> env = {});

}  // namespace orvane::test
