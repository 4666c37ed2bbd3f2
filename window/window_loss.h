#pragma once
// Telling that another program destroyed the window (as `xdotool windowclose`
// does): X answers the window's next request with a BadWindow error, whose
// default handling prints it and ends the program on the spot, and reports
// the window's DestroyNotify. While a watch lives, both become one event of
// its own in SDL's queue, so the program can end as a close ends it.

#include <SDL.h>

namespace tunedeck {

class WindowLossWatch {
 public:
  // Watches the window where it is an X window; elsewhere it watches nothing.
  explicit WindowLossWatch(SDL_Window* window);
  // Puts the error handling back as it was.
  ~WindowLossWatch();
  WindowLossWatch(const WindowLossWatch&) = delete;
  WindowLossWatch& operator=(const WindowLossWatch&) = delete;

  // Whether the event tells that the window is gone.
  bool tellsLoss(const SDL_Event& event) const;
};

}  // namespace tunedeck
