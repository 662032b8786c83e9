// Window-state memory on a real GTK window (needs a display; ctest label "display").
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/window_state.h"

namespace orvane::host::shell {
namespace {

// Gives up after 5 seconds without reporting it, so callers have to assert the result themselves.
// Iterations don't block, which keeps the deadline checked even when no event arrives.
void pump_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// Keeps handling events for 200 ms, for changes that have no single condition to wait on.
void settle() {
  const gint64 until = g_get_monotonic_time() + 200 * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

// A file that can't be read gives empty text and so no states; the lookup then creates a default
// placement instead of failing.
WindowPlacement saved(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return parse_window_states(text.str())["main"];
}

class WindowMemory : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves the window null and the paths empty, and TearDown still runs, hence its
    // null check.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dir = std::filesystem::temp_directory_path() /
          ("orvane-window-state-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    // The directory is left uncreated, so saving has to create it before a test can read the file
    // back.
    file = dir / "window-state.json";
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 900, 700);
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    std::filesystem::remove_all(dir);
  }
  void show() {
    gtk_widget_show(GTK_WIDGET(window));
    // Showing only requests the window; mapping arrives through the main loop, and later size
    // events get the settling time.
    pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
    settle();
  }

  std::filesystem::path dir, file;
  GtkWindow* window = nullptr;
};

TEST_F(WindowMemory, KeepsTheNormalSizeWhileMaximised) {
  WindowStateMemory memory(file.string());
  memory.track(window, "main");
  show();
  memory.save_now();
  ASSERT_EQ(saved(file).width, 900);
  ASSERT_FALSE(saved(file).maximized);

  // Without a window manager GDK takes the maximised state of an unmapped window as given.
  gtk_widget_hide(GTK_WIDGET(window));
  gtk_window_maximize(window);
  // Gives the maximised window a size unlike the normal 900 by 700, so recording the wrong one
  // would fail the checks below.
  gtk_window_resize(window, 1500, 1000);
  show();
  // Confirms the window really is maximised; otherwise the size checks would prove nothing about
  // that state.
  ASSERT_TRUE(gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))) &
              GDK_WINDOW_STATE_MAXIMIZED);
  memory.save_now();
  const auto state = saved(file);
  EXPECT_TRUE(state.maximized);
  EXPECT_EQ(state.width, 900);
  EXPECT_EQ(state.height, 700);
}

TEST_F(WindowMemory, AHiddenWindowKeepsWhatItHadWhenVisible) {
  WindowStateMemory memory(file.string());
  memory.track(window, "main");
  show();
  gtk_window_resize(window, 1000, 720);
  // A resize takes effect through the main loop. Capturing at once could still take the old 900 by
  // 700.
  pump_until([&] {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return w == 1000 && h == 720;
  });
  // Hidden before the delayed write: what was taken just before hiding is what is kept.
  memory.capture();
  gtk_widget_hide(GTK_WIDGET(window));
  // Saving after the hide has to record the window as hidden while keeping the size captured
  // before it.
  memory.save_now();
  const auto state = saved(file);
  EXPECT_EQ(state.width, 1000);
  EXPECT_EQ(state.height, 720);
  EXPECT_FALSE(state.visible);
}

}  // namespace
}  // namespace orvane::host::shell
