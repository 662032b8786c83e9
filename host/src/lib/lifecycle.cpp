/*
 * Turns a close request into hiding the window, and a reopen or second start into showing and
 * focusing it.
 */
#include "lib/lifecycle.h"

namespace orvane::host {

bool handle_close_request(WindowControl& window) {
  window.hide();
  return true;
}

void handle_reopen(WindowControl* main) {
  if (!main) return;
  main->show();
  main->focus();
}

void handle_second_instance(WindowControl* main) {
  handle_reopen(main);
}

}  // namespace orvane::host
