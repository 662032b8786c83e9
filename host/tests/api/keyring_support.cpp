/*
 * Lets tests handle Secret Service items through the secret-tool program, run as a child process.
 * The item functions build an argument list and share run, which feeds standard input and collects
 * standard output and the exit status; require_secret_service asks libsecret directly. An item is
 * found by its service and account attributes, so the same pair must be used to store, look up and
 * clear it.
 */
#include "keyring_support.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

#include <atomic>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace orvane::host::testing {
namespace {

// Runs a command, feeding `input`; answers its standard output and exit status.
std::pair<std::string, int> run(const std::vector<std::string>& argv, const std::string& input) {
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return {"", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the list by this null pointer; the strings themselves still belong
    // to argv.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  std::size_t offset = 0;
  while (offset < input.size()) {
    // A pipe may take only part of the input, so the loop goes on from offset.
    const ssize_t written = ::write(to_child[1], input.data() + offset, input.size() - offset);
    if (written <= 0) break;
    offset += static_cast<std::size_t>(written);
  }
  ::close(to_child[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  // The read ends only when all write ends are closed, which is why the parent closed its own copy
  // above.
  while ((got = ::read(from_child[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(got));
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1; 127 comes from a failed execvp.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

void require_secret_service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  // Copied before g_error_free releases the text.
  std::string message = error != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  if (service != nullptr) g_object_unref(service);
  ASSERT_NE(service, nullptr) << "No Secret Service answers on the session bus (" << message
                              << "). Run these tests inside scripts/with-session.";
}

std::string unique_identifier() {
  // The process id separates running test programs, the counter separates calls within one.
  static std::atomic<int> counter{0};
  return "org.orvane.test." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

std::optional<std::string> lookup_item(const std::string& service, const std::string& account) {
  auto [output, status] =
      run({"secret-tool", "lookup", "service", service, "account", account}, "");
  if (status != 0) return std::nullopt;
  return output;
}

void store_item(const std::string& service, const std::string& account, const std::string& data) {
  const auto [output, status] =
      run({"secret-tool", "store", "--label=test session", "service", service, "account", account},
          data);
  // The assertion leaves only this function; the calling test is marked failed but runs on.
  ASSERT_EQ(status, 0) << "secret-tool store failed";
}

void clear_item(const std::string& service, const std::string& account) {
  // The status is ignored, so clearing an item that does not exist is no failure.
  run({"secret-tool", "clear", "service", service, "account", account}, "");
}

}  // namespace orvane::host::testing
