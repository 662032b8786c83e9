#pragma once
// The webview of a window: the application's asset scheme, the command bridge and events.

#include <functional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "lib/assets.h"
#include "lib/invocation.h"

namespace orvane::host::shell {

struct WebViewOptions {
  std::string label;       // the window's label, passed to commands
  std::string identifier;  // application id: names the web data folders
  const AssetTable* assets = nullptr;
  bool automation = false;  // driven by WebDriver (end-to-end build only)
};

// Called on the main thread for each call coming from the application's own page.
using InvokeHandler = std::function<void(Invocation, Reply)>;

class WebView {
 public:
  WebView(WebViewOptions options, InvokeHandler on_invoke);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* widget() const { return view_; }
  WebKitWebContext* context() const { return context_; }

  // Loads a path of the asset table under the application's origin.
  void load_app(std::string_view path);
  // Delivers an event to the page's listeners; failures are ignored.
  void emit(std::string_view event, const nlohmann::ordered_json& payload);
  void editing_command(const char* command);

  // A link the page tried to follow away from the application (opened externally, if allowed).
  std::function<void(const std::string& url)> on_external_link;

  // Whether a URI belongs to the application's own origin.
  static bool is_app_uri(std::string_view uri);

  // Called once, on the main thread, when the first page of the application's origin has
  // painted a frame. Only the start-up benchmark sets it.
  static void set_first_paint_observer(std::function<void()> observer);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  WebViewOptions options_;
  InvokeHandler on_invoke_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;  // owned by its container once packed
};

}  // namespace orvane::host::shell
