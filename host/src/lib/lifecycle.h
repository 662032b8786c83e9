#pragma once
// Close, reopen and second-instance handlers of the main window.

namespace orvane::host {

// What the handlers need of a window; the window shell's windows implement it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
};

// A close request only hides the window; returns true to keep it.
bool handle_close_request(WindowControl& window);
// A reopen or a second start of the program: show and focus "main" (null: nothing to do).
void handle_reopen(WindowControl* main);
void handle_second_instance(WindowControl* main);

}  // namespace orvane::host
