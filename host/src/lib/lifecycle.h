#pragma once
// Close, reopen and second-instance handlers of the main window.

namespace orvane::host {

namespace shell {
class Window;
}

// A close request only hides the window; returns true to keep it.
bool handle_close_request(shell::Window& window);
// A reopen or a second start of the program: show and focus "main" (null: nothing to do).
void handle_reopen(shell::Window* main);
void handle_second_instance(shell::Window* main);

}  // namespace orvane::host
