// The window half of the platform selector.
#include "window/window_platform.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/failure.h"
#include "window/cp437_font.h"
#include "window/window_backend.h"

namespace tunedeck {
namespace {

[[noreturn]] void cannotOpen(const std::string& name, const std::string& why) {
  std::fprintf(stderr, "%s: cannot open a window: %s\n", name.c_str(), why.c_str());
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
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kIconSize, kIconSize, 32,
                                                            kIconSize * static_cast<int>(sizeof(Pixel)),
                                                            SDL_PIXELFORMAT_RGB888);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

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

std::unique_ptr<ConsoleBackend> openWindowBackend(std::string_view programName) {
  const std::string name(programName);
  const Cp437Font& font = programFont(name);
  // The program's signals keep their own meaning (SIGTERM ends it at once).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "TUNEDECK");
  // The window's own framebuffer (shared memory with the X server): exact
  // pixels, and no GPU or software OpenGL threads for a text screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A program waiting at its menu is no film: the screen saver may come.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) cannotOpen(name, SDL_GetError());
  const int scale = openingScaleHere();
  const std::string title = name == "tunedeck" ? "TUNEDECK" : "TUNEDECK " + name;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kGridWidth * scale, kGridHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!window) cannotOpen(name, SDL_GetError());
  SDL_SetWindowMinimumSize(window, kGridWidth, kGridHeight);
  setWindowIcon(window, font);
  setFatalHook([name, window](std::string_view message) {
    const std::string line = name + ": " + std::string(message);
    std::fprintf(stderr, "%s\n", line.c_str());
    // Started from a desktop menu, nobody reads standard error: say it in a box too.
    if (!::isatty(STDERR_FILENO)) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "TUNEDECK", line.c_str(), window);
  });
  return std::make_unique<WindowBackend>(window, font);
}

}  // namespace tunedeck
