#pragma once
// A top-level window holding one webview.

#include <functional>
#include <span>
#include <string>

#include <gtk/gtk.h>

#include "config/app_config.h"
#include "lib/lifecycle.h"
#include "shell/webview.h"

namespace orvane::host::shell {

class Window final : public WindowControl {
 public:
  // Created hidden; `present()` shows it.
  Window(GtkApplication* app, const config::WindowDefinition& definition, WebView& webview);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebView& webview() const { return webview_; }

  void show() override;
  void focus() override;
  void hide() override;
  void minimize();
  void toggle_maximize();
  // The same request the title bar's close button makes.
  void request_close();
  // Sets the window's icon and the application's default icon (About shows it too).
  void set_icon(std::span<const unsigned char> png);
  // Removes the window for good (automation sessions end this way).
  void destroy();

  // Called on every close request; returning true keeps the window.
  std::function<bool()> on_close_requested;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  std::string label_;
  GtkWindow* window_ = nullptr;
  WebView& webview_;
};

}  // namespace orvane::host::shell
