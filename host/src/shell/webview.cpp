/*
 * Hosts the page in a WebKitGTK view and carries traffic both ways. Requests on the asset scheme
 * are answered from the asset table. A call the page posts to the "ipc" handler is checked in
 * on_message and passed to the invoke handler with a Reply, whose outcome returns to the page
 * through reply_sink and deliver_reply. Events travel the other way as a script run by emit. The
 * navigation callbacks keep the view on the application's origin. Signal handlers hold a plain
 * pointer to the WebView, so the destructor disconnects them.
 */
#include "shell/webview.h"

#include <cstdio>
#include <utility>

#include "config/app_config.h"
#include "config/csp.h"
#include "shell/bridge_script.h"

namespace orvane::host::shell {

namespace {

// Answers one bridge call on the main thread, whichever thread produced the outcome.
struct PendingReply {
  // This reference and the one on js were taken by reply_sink and are released by deliver_reply.
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string envelope;
};

// Consumes the pending reply: it releases both references and deletes the struct, so it must run
// once per reply. The page gets the envelope as a JSON string, not as an object.
gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->js, pending->envelope.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  delete pending;
  return G_SOURCE_REMOVE;
}

// Takes its own references because the outcome may arrive long after the signal handler has
// returned, for instance from an updater thread. The lambda holds plain pointers, so a second run
// would release them twice and no run would leak them. Success with no value gives
// {"ok":true,"value":null}.
Reply::Sink reply_sink(WebKitScriptMessageReply* reply, JSCContext* js) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  // The sink runs exactly once (Reply guarantees it).
  return [reply, js](Reply::Outcome outcome) {
    nlohmann::ordered_json envelope;
    if (outcome) {
      envelope["ok"] = true;
      envelope["value"] = std::move(*outcome);
    } else {
      envelope["ok"] = false;
      envelope["error"] = std::move(outcome.error());
    }
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default would throw here.
    auto* pending = new PendingReply{
        reply, js, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    // Null selects the default main context: a call from the main thread is delivered at once, one
    // from another thread is queued.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_reply, pending, nullptr);
  };
}

// One slot for the whole process, shared by all WebView objects.
std::function<void()>& first_paint_observer() {
  static std::function<void()> observer;
  return observer;
}

// A script failure is ignored and the observer still runs. The slot is emptied before the call, so
// a second load already waiting for its frames finds nothing to notify.
void on_frame_painted(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  auto observer = std::exchange(first_paint_observer(), nullptr);
  if (observer) observer();
}

std::string data_dir(const std::string& base, const std::string& identifier) {
  gchar* path = g_build_filename(base.c_str(), identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

void WebView::set_first_paint_observer(std::function<void()> observer) {
  first_paint_observer() = std::move(observer);
}

// With no observer set, no script is run in the page.
void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || !first_paint_observer()) return;
  // Two animation frames after the load: the first frame with the page's content is on screen.
  const char* script =
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0;";
  // The text is run as the body of an async function, which is what permits await and return in
  // it; the callback fires once the promise settles.
  webkit_web_view_call_async_javascript_function(view, script, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_frame_painted, nullptr);
}

bool WebView::is_app_uri(std::string_view uri) {
  std::string prefix = std::string(config::app_origin) + "/";
  return uri.starts_with(prefix) || uri == config::app_origin;
}

// The order matters: the data manager is needed to create the context, and the context and content
// manager must exist before the view, which takes them as construction properties.
WebView::WebView(WebViewOptions options, InvokeHandler on_invoke)
    : options_(std::move(options)), on_invoke_(std::move(on_invoke)) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir(g_get_user_data_dir(), options_.identifier).c_str(),
      "base-cache-directory", data_dir(g_get_user_cache_dir(), options_.identifier).c_str(),
      nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (options_.automation) webkit_web_context_set_automation_allowed(context_, TRUE);

  const std::string scheme(config::asset_scheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &WebView::on_scheme_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure makes WebKit treat the scheme like https; CORS-enabled lets cross-origin requests use
  // it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  content_ = webkit_user_content_manager_new();
  // Injected at document start, so the bridge exists before the page's own scripts run, and in the
  // top frame only, so nested frames do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "ipc", nullptr);
  // The signal detail after "::" must equal the handler name registered above.
  g_signal_connect(content_, "script-message-with-reply-received::ipc",
                   G_CALLBACK(&WebView::on_message), this);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  // A new widget has a floating reference. Sinking it gives this object a reference of its own, so
  // view_ stays valid even after the container lets go of it.
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Violations of the page's policy show up in the end-to-end logs.
  if (options_.automation)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebView::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebView::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebView::on_load_changed), this);
}

WebView::~WebView() {
  // Disconnecting comes before the unref, because another owner may keep the object alive and its
  // signals would then reach a destroyed WebView.
  if (content_) g_signal_handlers_disconnect_by_data(content_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_) g_object_unref(content_);
  // The context stays: WebKit keeps scheme handlers on it for the rest of the process.
}

// The path is given without a leading slash: "index.html" loads the origin followed by
// "/index.html".
void WebView::load_app(std::string_view path) {
  std::string uri = std::string(config::app_origin) + "/" + std::string(path);
  webkit_web_view_load_uri(view_, uri.c_str());
}

// Name and payload are written as JSON, which is also valid JavaScript, so a quote in either is
// escaped instead of ending the literal. The leading test makes the script do nothing on a page
// without the bridge.
void WebView::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  auto text = [](const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string script = "window.__ORVANE_BRIDGE__ && window.__ORVANE_BRIDGE__.__deliver(" +
                       text(nlohmann::ordered_json(std::string(event))) + ", " + text(payload) +
                       ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebView::editing_command(const char* command) {
  webkit_web_view_execute_editing_command(view_, command);
}

void WebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Only GET and HEAD are served.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing path is looked up as "/". A failed lookup ends the request with an error, since each
  // request has to be finished one way or the other.
  auto asset = serve_asset(*self->options_.assets, path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes move to a heap string that the GBytes borrows without copying. The string is deleted
  // when the last reference goes, which is the stream's once ours is dropped.
  auto* owned = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  const std::string type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The policy is built per page from the script hashes of its own asset entry. Other asset types
  // get neither of these two headers.
  if (is_html(asset->entry->path)) {
    std::string policy = config::content_security_policy(asset->entry->script_hashes);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // Created before any check, so that each refusal below can answer the page's waiting call.
  Reply answer(reply_sink(reply, jsc_value_get_context(value)));

  // Only the application's own page may call anything.
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (!uri || !is_app_uri(uri)) {
    answer.reject("Commands are only available to the application's own page.");
    return;
  }
  if (!jsc_value_is_string(value)) {
    answer.reject("Malformed command call.");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  // The last argument turns exceptions off; bad input yields a discarded value, tested below.
  auto message = nlohmann::ordered_json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    answer.reject("Malformed command call.");
    return;
  }
  // Missing args become an empty object, so {"cmd":"x"} is valid. An explicit null or array is
  // kept as it is and refused by the next check.
  Invocation invocation{message["cmd"].get<std::string>(),
                        message.value("args", nlohmann::ordered_json::object()),
                        self->options_.label};
  if (!invocation.args.is_object()) {
    answer.reject(arguments_not_an_object(invocation.command));
    return;
  }
  self->on_invoke_(std::move(invocation), answer);
}

// TRUE means the decision was made here; FALSE leaves other kinds, such as response decisions, to
// WebKit's default.
gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string target = uri ? uri : "";
  // A new-window action fails this test even for the application's own URI and is ignored below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_uri(target) || target == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the application's origin: never inside the window; a link the user followed
  // goes to the default application instead.
  webkit_policy_decision_ignore(decision);
  // Either sign is enough. A navigation started by a script with neither is dropped without
  // notice.
  const bool by_user =
      webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (by_user && self->on_external_link) self->on_external_link(target);
  return TRUE;
}

// Handles requests for a new view, such as window.open. Returning null refuses it; the address
// goes to on_external_link only after a user gesture.
WebKitWebView* WebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && self->on_external_link && webkit_navigation_action_is_user_gesture(action))
    self->on_external_link(uri);
  return nullptr;  // one window only
}

}  // namespace orvane::host::shell
