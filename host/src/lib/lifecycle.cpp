#include "lib/lifecycle.h"

#include "shell/window.h"

namespace orvane::host {

bool handle_close_request(shell::Window& window) {
  window.hide();
  return true;
}

void handle_reopen(shell::Window* main) {
  if (!main) return;
  main->show();
  main->focus();
}

void handle_second_instance(shell::Window* main) { handle_reopen(main); }

}  // namespace orvane::host
