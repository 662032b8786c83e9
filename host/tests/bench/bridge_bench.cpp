// The command bridge seen from the page: `api_request` round trips through
// window.webkit.messageHandlers.ipc.postMessage → dispatcher → proxy → loopback service → page,
// beside the same GET made by a page with fetch() straight to the service and by libcurl on a
// reused handle. Timed in the page. The page clock ticks in whole milliseconds, so each figure is
// given twice: per call (1 ms steps, good for the tail) and as the mean of bursts of ten calls
// (0.1 ms steps, good for the middle). Needs a display, a session bus and a keyring (make bench
// runs it inside scripts/with-session).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "api/native_api.h"
#include "config/app_config.h"
#include "fixture_assets.h"
#include "lib/commands.h"
#include "shell/secret_service.h"
#include "shell/user_folders.h"
#include "shell/webview.h"

namespace {

using orvane::host::Dispatch;
using orvane::host::Invocation;
using orvane::host::Reply;

constexpr int kWarmup = 30;
constexpr int kSingleSamples = 600;
constexpr int kBurstSamples = 200;
constexpr int kBurst = 10;

// A list page of the size the issue measured (146 KB of JSON).
std::string list_page(std::size_t target_bytes) {
  nlohmann::json items = nlohmann::json::array();
  std::string text;
  for (int i = 0; text.size() < target_bytes; ++i) {
    items.push_back(
        {{"id", "it_" + std::to_string(100000 + i)},
         {"type", "next"},
         {"status", "open"},
         {"title", "Call Ana about the quarterly plan, item " + std::to_string(i)},
         {"body", "Notes: bring the numbers, ask about the timeline and who owns the follow-up."},
         {"tags", {"work", "calls"}},
         {"due", "2025-06-01"},
         {"revision", i + 1},
         {"updated_at", "2025-05-20T10:00:00Z"}});
    text = nlohmann::json({{"items", items}, {"next_cursor", nullptr}}).dump();
  }
  return text;
}

// Runs the main loop until `done` holds.
template <typename Pred>
void spin_until(Pred done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void wait_loaded(WebKitWebView* view) {
  spin_until([&] {
    return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
  });
}

// Runs an async function body in the page and answers what it returned (a string).
std::optional<std::string> run_in_page(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), async, &error);
        if (value && jsc_value_is_string(value)) {
          gchar* text = jsc_value_to_string(value);
          out->text = text;
          g_free(text);
        } else if (error) {
          std::fprintf(stderr, "bridge_bench: %s\n", error->message);
        }
        if (value) g_object_unref(value);
        g_clear_error(&error);
        out->done = true;
      },
      &result);
  spin_until([&] { return result.done; });
  return result.text;
}

// The page's loop: `call` is an async expression answering the body text. Each sample is the
// mean time of `burst` calls one after another, in ms.
std::string timing_loop(const std::string& call, std::size_t expected_size, int samples,
                        int burst) {
  const auto n = [](auto v) { return std::to_string(v); };
  return "const times = [];\n"
         "for (let i = 0; i < " +
         n(kWarmup + samples) +
         "; i++) {\n"
         "  const start = performance.now();\n"
         "  for (let b = 0; b < " +
         n(burst) +
         "; b++) {\n"
         "    const body = await (" +
         call +
         ");\n"
         "    if (body.length !== " +
         n(expected_size) +
         ") throw new Error('unexpected body of ' + body.length);\n"
         "  }\n"
         "  if (i >= " +
         n(kWarmup) + ") times.push((performance.now() - start) / " + n(burst) +
         ");\n"
         "}\n"
         "return JSON.stringify(times);";
}

std::string bridge_call(const std::string& path) {
  // What the page's bridge does: post the command, parse the envelope, take the body.
  return "window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: 'api_request', args: "
         "{request: "
         "{path: '" +
         path +
         "', method: 'GET', headers: {Accept: 'application/json'}, body: null}}}))"
         ".then((raw) => { const a = JSON.parse(raw); if (!a.ok) throw new Error(a.error); return "
         "a.value.body; })";
}

std::string fetch_call(const std::string& path) {
  return "fetch('" + path + "', {headers: {Accept: 'application/json'}}).then((r) => r.text())";
}

struct Stats {
  double p50, p99;
};

Stats percentiles(std::vector<double> samples) {
  std::ranges::sort(samples);
  auto at = [&](double p) {
    return samples[static_cast<std::size_t>(p * double(samples.size() - 1))];
  };
  return Stats{at(0.5), at(0.99)};
}

std::optional<Stats> measure(WebKitWebView* view, const std::string& call, std::size_t size,
                             int samples, int burst) {
  auto text = run_in_page(view, timing_loop(call, size, samples, burst));
  if (!text) return std::nullopt;
  return percentiles(nlohmann::json::parse(*text).get<std::vector<double>>());
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The same GET from C++ on one reused libcurl handle: the floor any path to the service has.
std::optional<Stats> measure_libcurl(const std::string& url, std::size_t size) {
  CURL* easy = curl_easy_init();
  std::string received;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  std::vector<double> samples;
  bool ok = true;
  for (int i = 0; i < kWarmup + kSingleSamples && ok; ++i) {
    received.clear();
    const auto start = std::chrono::steady_clock::now();
    ok = curl_easy_perform(easy) == CURLE_OK && received.size() == size;
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    if (i >= kWarmup) samples.push_back(took.count());
  }
  curl_easy_cleanup(easy);
  if (!ok) return std::nullopt;
  return percentiles(std::move(samples));
}

// The page clock's step, so the figures can be read with their resolution in mind.
double clock_step(WebKitWebView* view) {
  auto text = run_in_page(view,
                          "let step = Infinity, last = performance.now();"
                          "for (let i = 0; i < 200000; i++) { const now = performance.now();"
                          "  if (now > last) { step = Math.min(step, now - last); last = now; } }"
                          "return String(step);");
  return text ? std::stod(*text) : -1;
}

// The dispatcher's context as the program sets it up.
class BenchCommands {
 public:
  explicit BenchCommands(std::shared_ptr<orvane::host::NativeApi> api) : api_(std::move(api)) {
    context_.native_api = [this] { return api_; };
    context_.set_locale = [](std::string_view) -> std::expected<void, std::string> { return {}; };
    workers_.attach(context_);
    orvane::host::use_real_command_bodies(context_, &orvane::host::shell::downloads_folder);
  }
  const orvane::host::CommandContext& context() const { return context_; }

 private:
  std::shared_ptr<orvane::host::NativeApi> api_;
  orvane::host::CommandContext context_;
  orvane::host::CommandWorkers workers_;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  const std::string small =
      R"({"id":"acc_1","email":"ana@example.com","locale":"en","timezone":"UTC"})";
  const std::string large = list_page(146 * 1024);
  httplib::Server server;
  // The stand-in answers at once; without it delayed ACKs would dominate every figure.
  server.set_tcp_nodelay(true);
  server.Get("/api/bench/small", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(small, "application/json");
  });
  server.Get("/api/bench/large", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(large, "application/json");
  });
  server.Get("/direct.html", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<!doctype html><title>direct</title>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto stop = [&] {
    server.stop();
    serving.join();
  };

  auto api = orvane::host::NativeApi::create(
      {origin, "https://app.orvane.app/", "app.orvane.OrvaneBench",
       std::string(orvane::host::config::version)},
      std::make_shared<orvane::host::shell::SecretServiceKeyring>());
  if (!api) {
    std::fprintf(stderr, "bridge_bench: %s\n", api.error().c_str());
    stop();
    return 1;
  }
  BenchCommands commands(*api);

  // The host's own webview with its bridge, showing a small page of the application origin.
  orvane::host::shell::WebView bridged(
      {"main", "app.orvane.OrvaneBench", &orvane::host::fixture_assets(), false},
      [&](Invocation invocation, Reply reply) {
        if (dispatch_command(invocation, reply, commands.context()) == Dispatch::not_handled)
          reply.reject("not handled");
      });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bridged.widget()));
  gtk_widget_show_all(window);
  bridged.load_app("index.html");
  wait_loaded(bridged.widget());

  // A plain page of the service's own origin, for the same requests with fetch().
  WebKitWebView* direct = WEBKIT_WEB_VIEW(webkit_web_view_new());
  GtkWidget* direct_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(direct_window), GTK_WIDGET(direct));
  gtk_widget_show_all(direct_window);
  webkit_web_view_load_uri(direct, (origin + "direct.html").c_str());
  wait_loaded(direct);

  std::printf(
      "api_request timed in the page (loopback stand-in, kept-alive connections; page clock step "
      "%.3f ms)\n",
      clock_step(bridged.widget()));
  std::printf("  %-7s %-22s %21s %21s\n", "body", "path", "per call p50 / p99",
              "bursts of 10 p50 / p99");
  bool ok = true;
  for (const auto& [name, path, size] : {std::tuple{"small", "/api/bench/small", small.size()},
                                         std::tuple{"146 KB", "/api/bench/large", large.size()}}) {
    const struct {
      const char* label;
      std::optional<Stats> single, burst;
    } rows[] = {
        {"page->bridge->host",
         measure(bridged.widget(), bridge_call(path), size, kSingleSamples, 1),
         measure(bridged.widget(), bridge_call(path), size, kBurstSamples, kBurst)},
        {"page fetch() direct", measure(direct, fetch_call(path), size, kSingleSamples, 1),
         measure(direct, fetch_call(path), size, kBurstSamples, kBurst)},
        {"libcurl direct (C++)", measure_libcurl(origin + std::string(path).substr(1), size),
         std::nullopt},
    };
    for (const auto& row : rows) {
      if (!row.single) {
        ok = false;
        continue;
      }
      std::printf("  %-7s %-22s %8.3f / %8.3f ms", name, row.label, row.single->p50,
                  row.single->p99);
      if (row.burst) std::printf("   %8.3f / %8.3f ms", row.burst->p50, row.burst->p99);
      std::printf("\n");
    }
    if (rows[0].burst && rows[2].single)
      std::printf("  %-7s bridge overhead over libcurl, p50 of bursts: %.3f ms\n", name,
                  rows[0].burst->p50 - rows[2].single->p50);
  }

  gtk_widget_destroy(direct_window);
  gtk_widget_destroy(window);
  stop();
  return ok ? 0 : 1;
}
