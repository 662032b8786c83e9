#pragma once
// Window-state memory: size, position, maximised, full screen, visible and decorations of
// every window, kept in a JSON file in the application's configuration folder.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace orvane::host::shell {

struct WindowPlacement {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorated = true;
};

struct Rect {
  int x, y, width, height;
};

using WindowStates = std::map<std::string, WindowPlacement>;

// Unknown or broken content reads as no state (the window then opens at its defined size).
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);
// A remembered position is used only when a monitor shows the window's top-left corner.
bool position_on_a_monitor(int x, int y, std::span<const Rect> monitors);

class WindowStateMemory {
 public:
  explicit WindowStateMemory(std::string file);
  ~WindowStateMemory();

  const std::string& file() const { return file_; }

  // Applies the remembered state before the window is first shown, then keeps recording it.
  // `min_width`/`min_height` keep a damaged file from shrinking the window below its minimum.
  void restore(GtkWindow* window, const std::string& label, int min_width, int min_height);
  // Maximised and full-screen states need a mapped window; called after the first show.
  void restore_after_show(GtkWindow* window, const std::string& label);
  void track(GtkWindow* window, const std::string& label);
  void save_now();
  // Takes the state of the visible windows now; called before hiding one, because writes
  // wait a moment (so a maximise is seen whole) and a hidden window's size is not taken.
  void capture();

 private:
  void record(GtkWindow* window, const std::string& label);
  void schedule_save();
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_visibility(GtkWidget*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_timeout(gpointer self);

  std::string file_;
  WindowStates states_;
  std::map<GtkWindow*, std::string> tracked_;
  guint timer_ = 0;
};

// "$XDG_CONFIG_HOME/<identifier>/window-state.json".
std::string default_window_state_file(const std::string& identifier);

}  // namespace orvane::host::shell
