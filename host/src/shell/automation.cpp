/*
 * Lets a WebDriver session drive the web view that already exists. serve_automation ties one
 * Session object to two signals: when automation starts, the program describes itself and passes
 * the Session on, so the driver's request for a view is answered with the existing one; when that
 * view closes, the caller's callback runs.
 */
#include "shell/automation.h"

#include <string>

#include "config/app_config.h"

namespace orvane::host::shell {

namespace {

struct Session {
  WebKitWebView* view;
  std::function<void()> on_close;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Session*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::product_name).c_str());
  webkit_application_info_set_version(info, 0, 1, 10);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* session = static_cast<Session*>(data);
  // Calling an empty std::function throws, so a caller that passes none is skipped here.
  if (session->on_close) session->on_close();
}

}  // namespace

void serve_automation(WebKitWebContext* context, WebKitWebView* view,
                      std::function<void()> on_close) {
  // Lives as long as the process: the driver may start its session at any time.
  auto* session = new Session{view, std::move(on_close)};
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), session);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), session);
}

}  // namespace orvane::host::shell
