// Cold start to first paint: the desktop host beside a bare WebKitGTK window loading the
// same page, each measured from process launch until a frame of the loaded page is on screen.
// Needs a display and a D-Bus session (make bench provides both).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "lib/assets.h"
#include "shell/run.h"
#include "shell/webview.h"

namespace {

// The monotonic clock is shared by all processes on the machine and unaffected by changes to the
// wall time, so a reading from the child can be subtracted from one taken in the parent.
long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

void report_paint() {
  std::printf("%lld\n", now_ns());
  // Standard output is a pipe here and therefore fully buffered; flushing hands over the line at
  // once.
  std::fflush(stdout);
}

int run_host(char* argv0) {
  // Registered before `run`, which blocks in the application's main loop. The first paint prints
  // the time and quits the application, so `run` returns and the process ends.
  orvane::host::shell::WebView::set_first_paint_observer([] {
    report_paint();
    g_application_quit(g_application_get_default());
  });
  const orvane::host::config::BuildSettings settings{
      .identifier = "app.orvane.OrvaneBench",
      .service_origin = "http://127.0.0.1:4872/",
      .production_origin = "https://app.orvane.app/",
      .update_endpoint = "https://releases.orvane.app/updates/stable.json",
      .update_pubkey = "",
      .require_signed_version = true,
      .allow_automation = false,
  };
  // Passes on only the program name, so the application never sees the `--host` flag. The list
  // ends with a null pointer, as argv must.
  char* args[] = {argv0, nullptr};
  return orvane::host::run(settings, 1, args);
}

// The bare window: a webview with the same files served from disk under the same kind of origin.
void serve_from_disk(WebKitURISchemeRequest* request, gpointer) {
  std::filesystem::path root = ORVANE_BENCH_WEB_DIST;
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  // Drops the leading slash, because joining an absolute path would replace `root` instead of
  // extending it. `/assets/app.js` becomes `assets/app.js` under the root.
  auto file = root / path.substr(1);
  // Unknown paths get the start page, so client-side routes load here too.
  if (!std::filesystem::is_regular_file(file)) file = root / "index.html";
  std::ifstream in(file, std::ios::binary);
  // Allocated on the heap because WebKit reads the stream after this function returns. The GBytes
  // owns the string and deletes it when its last reference goes.
  auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  const std::string type(orvane::host::content_type_for(file.string()));
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)),
                                   type.c_str());
  g_object_unref(stream);
  g_bytes_unref(data);
}

void on_bare_frame(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  report_paint();
  gtk_main_quit();
}

void on_bare_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The signal fires for several stages of a load; only the last one starts the wait for a frame.
  if (event != WEBKIT_LOAD_FINISHED) return;
  // A frame callback runs before its frame is painted. Waiting for a second one, requested inside
  // the first, means that the frame in between has been produced, and only then does
  // `on_bare_frame` report the time.
  webkit_web_view_call_async_javascript_function(
      view,
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0;",
      -1, nullptr, nullptr, nullptr, nullptr, on_bare_frame, nullptr);
}

int run_bare() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve_from_disk, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_bare_load), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_main();
  return 0;
}

// Launches this program in a mode; answers milliseconds from launch to first paint.
double measure(const char* self, const char* mode) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  // Taken before the fork, so the figure includes process creation, exec and library loading.
  const long long start = now_ns();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, mode, static_cast<char*>(nullptr));
    // Reached only if exec fails. `_exit` skips the exit handlers and buffered output copied from
    // the parent; the empty pipe then makes the parent answer -1.
    _exit(127);
  }
  // The parent must give up its write end, or the read loop below would never see the end of the
  // pipe.
  close(fds[1]);
  std::string out;
  char buffer[64];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out.empty()) return -1;
  // `atoll` stops at the newline after the first number. A start of 5,000,000,000 ns and a report
  // of 5,250,000,000 ns give 250.0 ms.
  return static_cast<double>(std::atoll(out.c_str()) - start) / 1e6;
}

// Sorts its own copy. Seven values give the fourth smallest; an even count would give the upper of
// the two middle ones.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The program plays three parts: without a flag it measures, and it launches itself with a flag
  // to become one of the two windows.
  if (argc > 1 && std::string(argv[1]) == "--host") return run_host(argv[0]);
  if (argc > 1 && std::string(argv[1]) == "--bare") return run_bare();

  constexpr int rounds = 7;
  std::vector<double> host, bare;
  const char* self = "/proc/self/exe";
  char path[4096];
  // `readlink` adds no terminator, so one byte is kept free for the one written below.
  ssize_t len = readlink(self, path, sizeof path - 1);
  if (len <= 0) return 1;
  path[len] = '\0';
  measure(path, "--bare");  // warm the disk cache for both alike
  measure(path, "--host");
  for (int i = 0; i < rounds; ++i) {
    // The two modes alternate, so a slow drift in the machine's load affects both medians alike.
    double b = measure(path, "--bare");
    double h = measure(path, "--host");
    if (b <= 0 || h <= 0) {
      std::fprintf(stderr, "start_bench: a run did not report its first paint\n");
      return 1;
    }
    bare.push_back(b);
    host.push_back(h);
  }
  const double mh = median(host), mb = median(bare);
  std::printf("host cold start to first paint:       median %.1f ms over %d runs\n", mh, rounds);
  std::printf("bare WebKitGTK window, same page:     median %.1f ms over %d runs\n", mb, rounds);
  std::printf("ratio host / bare:                    %.2f\n", mh / mb);
  return 0;
}
