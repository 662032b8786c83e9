#include "shell/platform_env.h"

#include <glib.h>

namespace orvane::host::shell {

void prepare_webview_environment() {
  // The DMA-BUF renderer shows blank or flickering windows with NVIDIA's proprietary
  // driver on X11; everywhere else it is the faster path and stays on.
  const bool x11 = g_getenv("WAYLAND_DISPLAY") == nullptr && g_getenv("DISPLAY") != nullptr;
  const bool nvidia = g_file_test("/proc/driver/nvidia/version", G_FILE_TEST_EXISTS);
  if (x11 && nvidia) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace orvane::host::shell
