#pragma once
// The GTK application: event loop, single instance over D-Bus, links handed to the program.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace orvane::host::shell {

struct ApplicationOptions {
  std::string identifier;  // D-Bus name of the single instance
  bool automation = false;
};

class Application {
 public:
  explicit Application(ApplicationOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  GtkApplication* gtk() const { return app_; }
  bool automation() const { return options_.automation; }

  // First start, on the main thread once the loop is ready: create the window, run set-up.
  std::function<void()> on_ready;
  // The running instance was started again (links aside) or asked to come back.
  std::function<void()> on_second_instance;
  // Links handed to the program; `at_start` for those of the first start.
  std::function<void(const std::vector<std::string>& urls, bool at_start)> on_open;
  // The loop is about to end.
  std::function<void()> on_shutdown;

  // Runs the event loop; returns the exit status. `argv` is the program's own command line.
  int run(int argc, char** argv);
  void quit();
  // Ends start-up with a message on standard error and a failure status.
  void fail(const std::string& message);
  // Quits, then starts the program anew once the loop has ended.
  void restart();
  // The program file this process was started from (what an update replaces and a restart runs).
  const std::filesystem::path& program() const { return program_; }

 private:
  void ensure_ready();
  static void on_activate_signal(GApplication*, gpointer self);
  static void on_open_signal(GApplication*, GFile** files, gint count, const gchar*, gpointer self);
  static void on_shutdown_signal(GApplication*, gpointer self);

  ApplicationOptions options_;
  GtkApplication* app_ = nullptr;
  bool ready_ = false;
  bool failed_ = false;
  bool restart_ = false;
  int status_ = 0;
  std::filesystem::path program_;
};

}  // namespace orvane::host::shell
