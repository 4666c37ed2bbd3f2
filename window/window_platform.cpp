// The window half of the platform selector.
#include "window/window_platform.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/failure.h"
#include "window/cp437_font.h"
#include "window/window_backend.h"

namespace tunedeck {
namespace {

// Started from a desktop menu, nobody reads standard error: the line goes
// into a message box too (where no display answers, SDL shows none).
void tellTheUser(const std::string& line, SDL_Window* window) {
  std::fprintf(stderr, "%s\n", line.c_str());
  if (!::isatty(STDERR_FILENO)) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "TUNEDECK", line.c_str(), window);
}

[[noreturn]] void cannotOpen(const std::string& name, const std::string& why) {
  tellTheUser(name + ": cannot open a window: " + why, nullptr);
  std::exit(1);
}

// The window opens at twice the grid's size where the display has room for it.
int openingScaleHere() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return openingScale(usable.w, usable.h);
}

// The font lives as long as the program: the backend draws with it to the end.
const Cp437Font& programFont(const std::string& name) {
  static std::optional<Cp437Font> font;
  if (!font) {
    std::string why;
    font = loadCp437Font(kConsoleFontFolder, why);
    if (!font) cannotOpen(name, why);
  }
  return *font;
}

// The program's sign in the title bar and task list: ♫ in yellow on dark blue.
void setWindowIcon(SDL_Window* window, const Cp437Font& font) {
  std::vector<Pixel> icon = glyphIcon(font.glyphs[14], 0xFFFF55, 0x000055);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.data(), kIconSize, kIconSize, 32, kIconSize * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// SDL's video on a display somebody sees; false, with the reason, and SDL's
// video closed again, when it is not there.
bool initialiseVideo(std::string& why) {
  const std::string_view requested = environment("SDL_VIDEODRIVER");
  // Without a Wayland display only X can show the window; trying Wayland
  // too would only add libwayland's own complaint to the reason.
  if (requested.empty() && environment("WAYLAND_DISPLAY").empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = requested.empty() ? noDisplayReason(environment("DISPLAY"), environment("WAYLAND_DISPLAY")) : SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (videoDriverShows(driver ? driver : "", requested)) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
  why = noDisplayReason(environment("DISPLAY"), environment("WAYLAND_DISPLAY"));
  return false;
}

void setWindowHints() {
  // The program's signals keep their own meaning (SIGTERM ends it at once).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "TUNEDECK");
  // The window's own framebuffer (shared memory with the X server): exact
  // pixels, and no GPU or software OpenGL threads for a text screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A program waiting at its menu is no film: the screen saver may come.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

// Opens the window on video that is initialised.
std::unique_ptr<ConsoleBackend> createWindow(const std::string& name, const Cp437Font& font, WindowScale scale) {
  const int opening = openingScaleHere();
  const std::string title = name == "tunedeck" ? "TUNEDECK" : "TUNEDECK " + name;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kGridWidth * opening, kGridHeight * opening, SDL_WINDOW_RESIZABLE);
  if (!window) cannotOpen(name, SDL_GetError());
  SDL_SetWindowMinimumSize(window, kGridWidth, kGridHeight);
  setWindowIcon(window, font);
  setFatalHook([name, window](std::string_view message) { tellTheUser(name + ": " + std::string(message), window); });
  return std::make_unique<WindowBackend>(window, font, scale);
}

}  // namespace

bool videoDriverShows(std::string_view driver, std::string_view requested) {
  if (driver != "offscreen" && driver != "dummy") return !driver.empty();
  while (!requested.empty()) {
    const std::size_t comma = requested.find(',');
    if (requested.substr(0, comma) == driver) return true;
    requested = comma == std::string_view::npos ? std::string_view() : requested.substr(comma + 1);
  }
  return false;
}

std::string noDisplayReason(std::string_view x11Display, std::string_view waylandDisplay) {
  if (x11Display.empty() && waylandDisplay.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  std::string named;
  if (!x11Display.empty()) named = "DISPLAY=" + std::string(x11Display);
  if (!waylandDisplay.empty())
    named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + std::string(waylandDisplay);
  return "no display answers at " + named;
}

Display chooseDisplay(DisplayRequest request, bool onTerminal, std::string_view x11Display,
                      std::string_view waylandDisplay) {
  switch (request) {
    case DisplayRequest::Window:
      return Display::Window;
    case DisplayRequest::Terminal:
      return Display::Terminal;
    case DisplayRequest::Automatic:
      break;
  }
  if (onTerminal) return Display::Terminal;
  return x11Display.empty() && waylandDisplay.empty() ? Display::Terminal : Display::Window;
}

Display chooseDisplayHere(DisplayRequest request) {
  return chooseDisplay(request, ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO), environment("DISPLAY"),
                       environment("WAYLAND_DISPLAY"));
}

std::unique_ptr<ConsoleBackend> openWindowBackend(std::string_view programName, WindowScale scale) {
  const std::string name(programName);
  const Cp437Font& font = programFont(name);
  setWindowHints();
  std::string why;
  if (!initialiseVideo(why)) cannotOpen(name, why);
  return createWindow(name, font, scale);
}

std::unique_ptr<ConsoleBackend> openWindowBackendIfShown(std::string_view programName, WindowScale scale) {
  const std::string name(programName);
  const Cp437Font& font = programFont(name);
  setWindowHints();
  std::string why;
  if (!initialiseVideo(why)) return nullptr;
  return createWindow(name, font, scale);
}

}  // namespace tunedeck
