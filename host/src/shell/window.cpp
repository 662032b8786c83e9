/*
 * Wraps one GTK top-level window around a WebView it refers to but does not own, so the WebView
 * must outlive it. A close request, from the user or from request_close, arrives in on_delete,
 * where on_close_requested can veto it; destroy skips that question.
 */
#include "shell/window.h"

namespace orvane::host::shell {

Window::Window(GtkApplication* app, const config::WindowDefinition& definition, WebView& webview)
    : label_(definition.label), webview_(webview) {
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  // GTK owns top-level windows; this extra reference keeps window_ usable after the widget is
  // destroyed, until the destructor releases it.
  g_object_ref(window_);
  const std::string title(definition.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_role(window_, label_.c_str());
  gtk_window_set_default_size(window_, definition.width, definition.height);
  GdkGeometry hints{};
  hints.min_width = definition.min_width;
  hints.min_height = definition.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview.widget()));
  gtk_widget_show(GTK_WIDGET(webview.widget()));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Window::on_delete), this);
}

Window::~Window() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_unref(window_);
}

void Window::set_icon(std::span<const unsigned char> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns the pixbuf, so it is used before the loader is released. Data that does not
    // decode leaves the icon unchanged.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_icon(window_, icon);
      gtk_window_set_default_icon(icon);
    }
  }
  g_object_unref(loader);
}

void Window::show() {
  gtk_widget_show(GTK_WIDGET(window_));
}

void Window::focus() {
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(webview_.widget()));
}

void Window::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
}

void Window::minimize() {
  gtk_window_iconify(window_);
}

void Window::toggle_maximize() {
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
}

void Window::request_close() {
  gtk_window_close(window_);
}

void Window::destroy() {
  // Disconnected first, so no callback reaches this object during or after the destruction.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  // TRUE stops the close. With no callback set, FALSE lets GTK go on and destroy the window.
  return self->on_close_requested && self->on_close_requested() ? TRUE : FALSE;
}

}  // namespace orvane::host::shell
