/*
 * Remembers how windows were placed and puts them back later, with a JSON file as the storage. The
 * constructor loads the file into states_; restore applies size, decorations and position before
 * the first show, and restore_after_show applies maximised and full screen afterwards. Once track
 * has connected the GTK signals, a change starts a one-shot timer, and when it fires save_now
 * reads the tracked windows and writes the whole map back. Entries are found by label, so a window
 * needs the same label in restore, restore_after_show and track. Entries of windows that are not
 * open stay in states_ and are written out again.
 */
#include "shell/window_state.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::host::shell {

namespace {

// Signals come in bursts while a window is dragged or resized; those within 400 ms of the first
// share one write.
constexpr guint save_delay_ms = 400;

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return states;
  for (const auto& [label, value] : json.items()) {
    if (!value.is_object()) continue;
    auto number = [&](const char* key) -> std::optional<int> {
      if (!value.contains(key) || !value[key].is_number_integer()) return std::nullopt;
      auto n = value[key].get<long long>();
      // The range is checked on the wide type before narrowing to int: 100000 passes, 100001
      // counts as missing.
      if (n < -100000 || n > 100000) return std::nullopt;
      return static_cast<int>(n);
    };
    auto flag = [&](const char* key, bool fallback) {
      return value.contains(key) && value[key].is_boolean() ? value[key].get<bool>() : fallback;
    };
    auto width = number("width"), height = number("height");
    // Without a usable size the whole entry is dropped, so a width of 0 also discards the position
    // and the flags.
    if (!width || !height || *width <= 0 || *height <= 0) continue;
    WindowPlacement p;
    p.width = *width;
    p.height = *height;
    p.x = number("x");
    p.y = number("y");
    // Half a position is no use: with x 40 and no valid y, both are cleared.
    if (!p.x || !p.y) p.x = p.y = std::nullopt;
    p.maximized = flag("maximized", false);
    p.fullscreen = flag("fullscreen", false);
    p.visible = flag("visible", true);
    p.decorated = flag("decorated", true);
    states[label] = p;
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  // The ordered type keeps keys as they are added, so labels follow the map's sorted order and
  // equal states give equal text.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [label, p] : states) {
    nlohmann::ordered_json entry;
    entry["width"] = p.width;
    entry["height"] = p.height;
    if (p.x && p.y) {
      entry["x"] = *p.x;
      entry["y"] = *p.y;
    }
    entry["maximized"] = p.maximized;
    entry["fullscreen"] = p.fullscreen;
    entry["visible"] = p.visible;
    entry["decorated"] = p.decorated;
    json[label] = entry;
  }
  return json.dump(2) + "\n";
}

// Right and bottom edges are exclusive: on a 1920x1080 monitor at 0,0 the corner 1919,1079 is
// inside and 1920,0 is not. An empty list gives false.
bool position_on_a_monitor(int x, int y, std::span<const Rect> monitors) {
  for (const auto& m : monitors)
    if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) return true;
  return false;
}

std::string default_window_state_file(const std::string& identifier) {
  gchar* path =
      g_build_filename(g_get_user_config_dir(), identifier.c_str(), "window-state.json", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

WindowStateMemory::WindowStateMemory(std::string file) : file_(std::move(file)) {
  gchar* text = nullptr;
  gsize length = 0;
  // A file that is missing or cannot be read is no error; states_ stays empty and both restore
  // methods then do nothing.
  if (g_file_get_contents(file_.c_str(), &text, &length, nullptr)) {
    states_ = parse_window_states(std::string_view(text, length));
    g_free(text);
  }
}

WindowStateMemory::~WindowStateMemory() {
  // The timer and the signal handlers hold a raw pointer to this object, so they must go before it
  // does.
  if (timer_) g_source_remove(timer_);
  for (auto& [window, label] : tracked_) g_signal_handlers_disconnect_by_data(window, this);
}

void WindowStateMemory::restore(GtkWindow* window, const std::string& label, int min_width,
                                int min_height) {
  auto it = states_.find(label);
  if (it == states_.end()) return;
  const WindowPlacement& p = it->second;
  // The larger value wins: a stored width of 300 with a minimum of 480 opens at 480.
  gtk_window_set_default_size(window, std::max(p.width, min_width), std::max(p.height, min_height));
  gtk_window_set_decorated(window, p.decorated);
  if (!p.x || !p.y) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<Rect> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    monitors.push_back({r.x, r.y, r.width, r.height});
  }
  // When no monitor holds the corner, for example after a screen was unplugged, the size still
  // applies but the window is not moved.
  if (position_on_a_monitor(*p.x, *p.y, monitors)) gtk_window_move(window, *p.x, *p.y);
}

void WindowStateMemory::restore_after_show(GtkWindow* window, const std::string& label) {
  auto it = states_.find(label);
  if (it == states_.end()) return;
  if (it->second.maximized) gtk_window_maximize(window);
  if (it->second.fullscreen) gtk_window_fullscreen(window);
}

void WindowStateMemory::track(GtkWindow* window, const std::string& label) {
  // The map takes no reference on the window; on_destroy removes the entry before the pointer goes
  // stale.
  tracked_[window] = label;
  g_signal_connect(window, "configure-event", G_CALLBACK(&WindowStateMemory::on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&WindowStateMemory::on_state), this);
  g_signal_connect(window, "show", G_CALLBACK(&WindowStateMemory::on_visibility), this);
  g_signal_connect(window, "hide", G_CALLBACK(&WindowStateMemory::on_visibility), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&WindowStateMemory::on_destroy), this);
}

void WindowStateMemory::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WindowStateMemory*>(data);
  auto* window = GTK_WINDOW(widget);
  auto it = self->tracked_.find(window);
  if (it == self->tracked_.end()) return;
  // Saving comes before the erase, because save_now records only windows that are still in
  // tracked_.
  self->save_now();
  g_signal_handlers_disconnect_by_data(window, self);
  self->tracked_.erase(window);
}

void WindowStateMemory::record(GtkWindow* window, const std::string& label) {
  // A label seen for the first time gets a default entry here, with size 0 until it is filled in
  // below.
  auto& p = states_[label];
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GdkWindow; it reads as neither maximised nor full screen, and
  // its stored size and place are left alone.
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  p.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  p.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  p.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  p.decorated = gtk_window_get_decorated(window);
  // The normal size and place survive maximising: only record them in the normal state.
  if (!p.maximized && !p.fullscreen && p.visible && gdk) {
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(window, &w, &h);
    gtk_window_get_position(window, &x, &y);
    if (w > 0 && h > 0) {
      p.width = w;
      p.height = h;
    }
    p.x = x;
    p.y = y;
  }
  // A window recorded so far only while hidden, maximised or full screen still has size 0, so its
  // default size stands in.
  if (p.width <= 0 || p.height <= 0) {
    gtk_window_get_default_size(window, &p.width, &p.height);
  }
}

void WindowStateMemory::capture() {
  for (auto& [window, label] : tracked_) record(window, label);
}

void WindowStateMemory::schedule_save() {
  // A running timer is not restarted, so a long drag is written while it goes on and not only at
  // its end.
  if (timer_) return;
  timer_ = g_timeout_add(save_delay_ms, &WindowStateMemory::on_timeout, this);
}

gboolean WindowStateMemory::on_timeout(gpointer data) {
  auto* self = static_cast<WindowStateMemory*>(data);
  // Cleared first, or save_now would remove the source that is running right now.
  self->timer_ = 0;
  self->save_now();
  return G_SOURCE_REMOVE;
}

void WindowStateMemory::save_now() {
  // This write covers whatever the waiting one would have saved.
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  for (auto& [window, label] : tracked_) record(window, label);
  gchar* dir = g_path_get_dirname(file_.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  const std::string text = serialize_window_states(states_);
  // Written to a temporary file and renamed, so a crash never leaves half a file.
  g_file_set_contents(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

gboolean WindowStateMemory::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowStateMemory*>(data)->schedule_save();
  // FALSE lets the event go on to GTK's other handlers; TRUE would stop it here.
  return FALSE;
}

gboolean WindowStateMemory::on_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  static_cast<WindowStateMemory*>(data)->schedule_save();
  return FALSE;
}

void WindowStateMemory::on_visibility(GtkWidget*, gpointer data) {
  static_cast<WindowStateMemory*>(data)->schedule_save();
}

}  // namespace orvane::host::shell
