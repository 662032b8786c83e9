/*
 * Runs the real service as a child process and talks to it over HTTP as a browser would. Starting
 * one forks, executes the binary on a free port, reads that port from its first line of output and
 * waits until it answers; stopping signals the child and reaps it. A session copies the port,
 * signs in with an emailed-style code returned in the reply, and from then on sends the cookie and
 * account id with its requests. The get, post and similar calls all go through one send function.
 */
#include "service_process.h"

#include <fcntl.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace orvane::test {

namespace fs = std::filesystem;

// Header names are matched without regard to case. The first match wins, and a missing header
// gives an empty string.
std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

// mkdtemp writes the generated name over the X's in place, so the pattern has to be a writable
// string and holds the final path afterwards.
fs::path make_temp_dir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ServiceProcess::ServiceProcess(Options options)
    : options_(std::move(options)), data_dir_(make_temp_dir("orvane-service-test")) {
  start();
}

// Runs on a directory that already exists and leaves it in place at the end, so a later process
// can open the same data.
ServiceProcess::ServiceProcess(fs::path data_dir, Options options)
    : options_(std::move(options)), data_dir_(std::move(data_dir)), owns_data_(false) {
  start();
}

// The service is stopped before its directory is removed, so nothing is still writing there. The
// error code keeps a failed removal from throwing out of a destructor.
ServiceProcess::~ServiceProcess() {
  stop();
  if (owns_data_) {
    std::error_code ec;
    fs::remove_all(data_dir_, ec);
  }
}

// After this the caller has to remove the directory; it can be handed to a new process through the
// constructor above.
fs::path ServiceProcess::release_data_dir() {
  owns_data_ = false;
  return data_dir_;
}

void ServiceProcess::start() {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Port 0 lets the system choose a free one, so several services can run at once.
  std::vector<std::string> args = {
      ORVANE_SERVICE_BIN, "--listen",   "127.0.0.1:0", "--data", (data_dir_ / "data").string(),
      "--auth",           options_.auth};
  // The request log only where a test reads it: benchmarks and the other tests would
  // otherwise fill the runner's output with a line per request.
  if (!options_.stderr_file) {
    args.push_back("--log-requests");
    args.push_back("off");
  }
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  if (options_.web_dir) {
    args.push_back("--web");
    args.push_back(options_.web_dir->string());
  }
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies (a failed assertion under the sanitiser aborts) takes its service
    // along; an orphan would keep the runner's output pipe open and hang the whole run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], STDOUT_FILENO);
    if (options_.stderr_file) {
      // Appending keeps the lines of an earlier process when a test starts another with the same
      // log file.
      const int err = open(options_.stderr_file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    // putenv keeps the pointer it is given instead of copying, so the strings must live until
    // execv replaces the process.
    for (auto& e : options_.env) putenv(e.data());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output copied from
    // the test runner.
    _exit(127);
  }
  // The parent has to close its write end, or a child that died early would never show as end of
  // file and the read below would hang.
  close(out[1]);
  // The first line names the port: "orvane-service listening on http://127.0.0.1:PORT".
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.find("listening") == std::string::npos || colon == std::string::npos)
    throw std::runtime_error("service did not start: " + line);
  // Takes what follows the last colon, so a line ending in ":40123" gives 40123.
  port_ = std::stoi(line.substr(colon + 1));
  // Ready when the sign-in configuration answers.
  httplib::Client client("127.0.0.1", port_);
  // Up to 100 tries with 20 ms between them, about two seconds of waiting besides the requests.
  for (int i = 0; i < 100; ++i) {
    if (auto r = client.Get("/api/auth/config"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("service never answered /api/auth/config");
}

static int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// SIGTERM lets the service shut down by itself. Resetting the pid makes a second call do nothing,
// such as the destructor's after an explicit stop.
void ServiceProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  exit_status_ = wait_for(pid_);
  pid_ = -1;
#ifdef ORVANE_SANITIZE
  // A leak or bad access found by the sanitiser makes the service exit non-zero.
  EXPECT_TRUE(WIFEXITED(exit_status_) && WEXITSTATUS(exit_status_) == 0)
      << "the service did not exit cleanly (sanitiser report on its standard error)";
#endif
}

// SIGKILL can't be caught, so the service gets no chance to finish its work, as in a crash.
void ServiceProcess::kill_hard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  exit_status_ = wait_for(pid_);
  pid_ = -1;
}

ProgramRun run_service_program(const std::vector<std::string>& args, std::vector<std::string> env) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_text = {ORVANE_SERVICE_BIN};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    for (auto& e : env) putenv(e.data());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  ProgramRun run;
  char buf[4096];
  // Both output streams are drained before waiting: a child blocked on a full pipe would never
  // exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.output.append(buf, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit code and is given -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Session::Session(const ServiceProcess& service) : host_("127.0.0.1"), port_(service.port()) {}

Reply Session::send(const std::string& method, const std::string& path, const std::string& body,
                    httplib::Headers extra) {
  httplib::Client client(host_, port_);
  client.set_read_timeout(30, 0);
  client.set_url_encode(false);  // paths here are already encoded, as the web client sends them
  httplib::Headers headers;
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  // Sign-in routes and GET /api/me go without the account header; a call such as POST /api/reviews
  // carries it once signed in.
  const bool scoped = !(method == "GET" && path == "/api/me") && path.rfind("/api/auth/", 0) != 0;
  if (scoped && !account_id.empty() && !extra.count("X-Orvane-Account"))
    headers.emplace("X-Orvane-Account", account_id);
  // As a browser does on every request that is not a GET (the sign-in code is shown only
  // to a page of this machine).
  if (method != "GET" && !extra.count("Origin"))
    headers.emplace("Origin", "http://" + host_ + ":" + std::to_string(port_));
  // An account or Origin given by the caller goes in here, its default having been held back
  // above.
  for (auto& [k, v] : extra) headers.emplace(k, v);
  httplib::Result r{nullptr, httplib::Error::Unknown};
  const char* type = "application/json";
  if (method == "GET")
    r = client.Get(path, headers);
  else if (method == "POST")
    r = client.Post(path, headers, body, type);
  else if (method == "PATCH")
    r = client.Patch(path, headers, body, type);
  else if (method == "PUT")
    r = client.Put(path, headers, body, type);
  else if (method == "DELETE")
    r = client.Delete(path, headers, body, type);
  Reply reply;
  if (!r) {
    // -1 means no HTTP answer came at all, such as a refused connection or a timeout.
    reply.status = -1;
    return reply;
  }
  reply.status = r->status;
  reply.text = r->body;
  reply.headers = r->headers;
  // Parsing without exceptions lets a page or an empty answer through; its body becomes null and
  // the raw text remains.
  reply.body = json::parse(r->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

Reply Session::get(const std::string& path, httplib::Headers extra) {
  return send("GET", path, "", std::move(extra));
}
Reply Session::post(const std::string& path, const json& body, httplib::Headers extra) {
  // A null body is sent as nothing at all, not as the JSON word null.
  return send("POST", path, body.is_null() ? "" : body.dump(), std::move(extra));
}
Reply Session::post_raw(const std::string& path, const std::string& body, httplib::Headers extra) {
  return send("POST", path, body, std::move(extra));
}
Reply Session::patch(const std::string& path, const json& body, httplib::Headers extra) {
  return send("PATCH", path, body.dump(), std::move(extra));
}
Reply Session::put(const std::string& path, const json& body, httplib::Headers extra) {
  return send("PUT", path, body.dump(), std::move(extra));
}
Reply Session::del(const std::string& path, const json& body, httplib::Headers extra) {
  return send("DELETE", path, body.is_null() ? "" : body.dump(), std::move(extra));
}

json Session::sign_in(const std::string& email, const std::string& locale) {
  Reply challenge = post("/api/auth/challenges", {{"email", email}, {"locale", locale}});
  EXPECT_EQ(challenge.status, 200) << challenge.text;
  Reply login = post("/api/auth/login",
                     {{"id", challenge.body["id"]}, {"code", challenge.body["local_code"]}});
  EXPECT_EQ(login.status, 200) << login.text;
  const std::string set_cookie = login.header("Set-Cookie");
  // Keeps the name and value and drops the attributes: "a=b; Path=/" becomes "a=b".
  cookie = set_cookie.substr(0, set_cookie.find(';'));
  account_id = login.body["account"]["id"];
  return login.body["account"];
}

json Session::create(const json& body) {
  Reply r = post("/api/items", body);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["item"];
}

json Session::read(const std::string& id) {
  Reply r = get("/api/items/" + id);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["item"];
}

}  // namespace orvane::test
