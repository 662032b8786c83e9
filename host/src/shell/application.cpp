#include "shell/application.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace orvane::host::shell {

Application::Application(ApplicationOptions options) : options_(std::move(options)) {
  // Resolved now: after an update has replaced the file, /proc/self/exe still names the old one.
  std::error_code ec;
  program_ = std::filesystem::read_symlink("/proc/self/exe", ec);
  app_ = gtk_application_new(options_.identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app_, "activate", G_CALLBACK(&Application::on_activate_signal), this);
  g_signal_connect(app_, "open", G_CALLBACK(&Application::on_open_signal), this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(&Application::on_shutdown_signal), this);
}

namespace {

// The system's quit (logout, shutdown, kill): leave through the loop so state is saved.
gboolean on_quit_signal(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_CONTINUE;
}

}  // namespace

Application::~Application() {
  g_signal_handlers_disconnect_by_data(app_, this);
  g_object_unref(app_);
}

void Application::ensure_ready() {
  if (ready_) return;
  ready_ = true;
  if (on_ready) on_ready();
}

void Application::on_activate_signal(GApplication*, gpointer data) {
  auto* self = static_cast<Application*>(data);
  if (!self->ready_) {
    self->ensure_ready();
    return;
  }
  if (self->on_second_instance) self->on_second_instance();
}

void Application::on_open_signal(GApplication*, GFile** files, gint count, const gchar*,
                                 gpointer data) {
  auto* self = static_cast<Application*>(data);
  const bool at_start = !self->ready_;
  self->ensure_ready();
  if (self->failed_) return;
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) urls.emplace_back(uri);
    g_free(uri);
  }
  if (self->on_open) self->on_open(urls, at_start);
}

void Application::on_shutdown_signal(GApplication*, gpointer data) {
  auto* self = static_cast<Application*>(data);
  if (self->on_shutdown) self->on_shutdown();
}

int Application::run(int argc, char** argv) {
  // The program's own flags never reach GApplication (it would take them for files).
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) != "--automation") args.push_back(argv[i]);
  args.push_back(nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_quit_signal, app_);
  int status =
      g_application_run(G_APPLICATION(app_), static_cast<int>(args.size()) - 1, args.data());
  if (failed_) return status_;
  if (restart_) {
    // Give up the single-instance name before the new image asks for it.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_)))
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
    char* again[] = {argv[0], nullptr};
    execv(program_.empty() ? "/proc/self/exe" : program_.c_str(), again);
    std::perror("Could not restart Orvane");
    return 1;
  }
  return status;
}

void Application::quit() {
  g_application_quit(G_APPLICATION(app_));
}

void Application::fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  failed_ = true;
  status_ = 1;
  quit();
}

void Application::restart() {
  restart_ = true;
  // A moment for the page to get the answer of the call that asked for it.
  g_timeout_add(
      200,
      [](gpointer app) {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      app_);
}

}  // namespace orvane::host::shell
