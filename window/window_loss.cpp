#include "window/window_loss.h"

#include <SDL_syswm.h>

#include <atomic>

namespace tunedeck {
namespace {

// Xlib calls its error handler with no context of ours, so the watch is the process's one.
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> lost{false};
Uint32 lossEvent = 0;
XErrorHandler previousHandler = nullptr;

void announceLoss() {
  if (lost.exchange(true)) return;
  SDL_Event event{};
  event.type = lossEvent;
  SDL_PushEvent(&event);
}

int onXError(Display* display, XErrorEvent* error) {
  const bool ours = watchedWindow != 0 && error->resourceid == watchedWindow;
  if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    announceLoss();
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

WindowLossWatch::WindowLossWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  if (lossEvent == 0) lossEvent = SDL_RegisterEvents(1);
  lost = false;
  watchedWindow = info.info.x11.window;
  // SDL's own handler (which ends the program) goes on answering every other error.
  previousHandler = XSetErrorHandler(onXError);
  // X's own events, for the window's DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

WindowLossWatch::~WindowLossWatch() {
  if (watchedWindow == 0) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  XSetErrorHandler(previousHandler);
  previousHandler = nullptr;
  watchedWindow = 0;
}

bool WindowLossWatch::tellsLoss(const SDL_Event& event) const {
  if (watchedWindow == 0) return false;
  if (event.type == lossEvent) return true;
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return false;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  return message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == DestroyNotify &&
         message.msg.x11.event.xdestroywindow.window == watchedWindow;
}

}  // namespace tunedeck
