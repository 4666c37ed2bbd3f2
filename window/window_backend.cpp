#include "window/window_backend.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "window/command_terminal.h"

namespace tunedeck {
namespace {

// Waits are rounded up to whole milliseconds, so a wait never wakes just
// before its time and turns into a burst of short waits.
int waitMilliseconds(Nanos wait) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::clamp<long long>(milliseconds, 0, INT_MAX));
}

// Ctrl-C ends the program the way the signal would have.
[[noreturn]] void interruptProgram() {
  std::signal(SIGINT, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGINT);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(SIGINT);
  std::_Exit(130);
}

// Pixels of a size gone are given back, not only kept for a size to come.
void resizeBuffer(std::vector<Pixel>& buffer, std::size_t size) {
  if (buffer.capacity() > size * 2 || buffer.capacity() < size) {
    std::vector<Pixel>(size, 0).swap(buffer);
  } else {
    buffer.assign(size, 0);
  }
}

}  // namespace

WindowBackend::WindowBackend(SDL_Window* window, const Cp437Font& font, WindowScale scale)
    : window_(window), font_(font), scale_(scale), renderer_(font), showing_(&renderer_.pixels()),
      commandEvent_(SDL_RegisterEvents(1)), noteEvent_(SDL_RegisterEvents(1)), lossWatch_(window) {
  SDL_StartTextInput();
  windowResized();
}

WindowBackend::~WindowBackend() {
  if (notes_) notes_->setDoorbell({});
  SDL_StopTextInput();
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last part of SDL to go takes SDL's own connections (D-Bus) with it.
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

Nanos WindowBackend::now() { return steadyNow(); }

// The size is taken from the surface, which SDL makes anew for it; a size
// beyond the displays is first brought back within them, before any surface
// of that size is made.
void WindowBackend::windowResized() {
  if (cappedToDisplays()) return;
  showAll(*showing_);
}

bool WindowBackend::cappedToDisplays() {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    if (i == 0 || bounds.x < left) left = bounds.x;
    if (i == 0 || bounds.y < top) top = bounds.y;
    right = std::max(right, bounds.x + bounds.w);
    bottom = std::max(bottom, bounds.y + bounds.h);
  }
  if (right <= left || bottom <= top) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const int widest = right - left;
  const int tallest = bottom - top;
  if (width <= widest && height <= tallest) return false;
  SDL_SetWindowSize(window_, std::min(width, widest), std::min(height, tallest));
  return true;
}

void WindowBackend::showAll(const std::vector<Pixel>& grid) {
  width_ = 0;  // lays the window out again, margins included
  showPicture(grid, {});
}

void WindowBackend::showGrid() {
  showing_ = &renderer_.pixels();
  showAll(*showing_);
}

// A new size: the grid laid out again, on black, the whole window shown.
bool WindowBackend::layOutAgain(SDL_Surface* surface, const std::vector<Pixel>& grid) {
  if (surface->w == width_ && surface->h == height_) return false;
  width_ = surface->w;
  height_ = surface->h;
  placement_ = placePicture(width_, height_, scale_);
  if (placement_.smooth()) {
    resizeBuffer(sharp_, static_cast<std::size_t>(kGridWidth * kGridHeight) *
                             static_cast<std::size_t>(placement_.scale) * static_cast<std::size_t>(placement_.scale));
  } else {
    std::vector<Pixel>().swap(sharp_);
  }
  resizeBuffer(picture_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  drawGridRect(grid, GridRect{0, 0, kGridWidth, kGridHeight});
  SDL_ConvertPixels(width_, height_, SDL_PIXELFORMAT_RGB888, picture_.data(), width_ * static_cast<int>(sizeof(Pixel)),
                    surface->format->format, surface->pixels, surface->pitch);
  SDL_UpdateWindowSurface(window_);
  return true;
}

// Brings the window's pixels up to a rectangle of the grid picture; returns
// the window rectangle they changed in.
GridRect WindowBackend::drawGridRect(const std::vector<Pixel>& grid, GridRect rect) {
  const int scale = placement_.scale;
  if (!placement_.smooth()) {
    copyMagnified(grid, rect, GridPlacement{scale, placement_.left, placement_.top}, picture_, width_, height_);
    return GridRect{placement_.left + rect.x * scale, placement_.top + rect.y * scale, rect.width * scale,
                    rect.height * scale};
  }
  const int sharpWidth = kGridWidth * scale;
  copyMagnified(grid, rect, GridPlacement{scale, 0, 0}, sharp_, sharpWidth, kGridHeight * scale);
  const GridRect area = shownRect(rect, placement_);
  scaleSmoothly(sharp_, placement_, area, picture_, width_);
  return area;
}

void WindowBackend::showPicture(const std::vector<Pixel>& grid, const std::vector<GridRect>& rects) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || layOutAgain(surface, grid)) return;
  std::vector<SDL_Rect> shown;
  for (const GridRect& rect : rects) {
    const GridRect changed = drawGridRect(grid, rect);
    SDL_Rect area{changed.x, changed.y, changed.width, changed.height};
    area.w = std::min(area.w, width_ - area.x);
    area.h = std::min(area.h, height_ - area.y);
    if (area.w <= 0 || area.h <= 0) continue;
    const std::size_t offset = static_cast<std::size_t>(area.y) * static_cast<std::size_t>(width_) + area.x;
    auto* target =
        static_cast<std::uint8_t*>(surface->pixels) + area.y * surface->pitch + area.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, picture_.data() + offset,
                      width_ * static_cast<int>(sizeof(Pixel)), surface->format->format, target, surface->pitch);
    shown.push_back(area);
  }
  if (!shown.empty()) SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
}

void WindowBackend::present(const Screen& screen, const Palette& palette, BlinkPhase phase) {
  const std::vector<CellSpan> changed = renderer_.render(screen, palette, phase);
  if (changed.empty()) return;
  std::vector<GridRect> rects;
  rects.reserve(changed.size());
  for (const CellSpan& span : changed) rects.push_back(rectOf(span));
  showPicture(renderer_.pixels(), rects);
}

void WindowBackend::listenForNotes(NoteInbox& inbox) {
  notes_ = &inbox;
  inbox.setDoorbell([type = noteEvent_] {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
  });
}

[[noreturn]] void WindowBackend::windowLost() {
  if (keepOnLoss_) keepOnLoss_();
  // As a close at once: a recording is whole, each of its records written as it was played.
  std::_Exit(0);
}

void WindowBackend::handle(const SDL_Event& event, std::vector<InputEvent>& events) {
  if (lossWatch_.tellsLoss(event)) windowLost();
  if (event.type == noteEvent_ && notes_) {
    notes_->takeInto(events);
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      // The program asked to be told first (unsaved work); closing again ends it.
      if (onClose_ == OnClose::Ask) {
        onClose_ = OnClose::End;
        events.push_back({InputEvent::Kind::CloseRequested, {}, {}});
        break;
      }
      // As a hang-up of the terminal: every file is closed by the system on
      // the way out, and a recording is whole, since each of its records is
      // written as it is played.
      std::_Exit(0);
    case SDL_KEYDOWN:
      if (togglesFullScreen(event.key.keysym))
        toggleFullScreen();
      else if (keys_.keyDown(event.key, events) == KeyMeaning::Interrupt)
        interruptProgram();
      break;
    case SDL_TEXTINPUT:
      keys_.text(event.text.text, events);
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event.window);
      break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) events.push_back({InputEvent::Kind::FileDropped, event.drop.file, {}});
      SDL_free(event.drop.file);
      break;
    case SDL_DROPTEXT:
      SDL_free(event.drop.file);
      break;
    default:
      break;
  }
}

// Without a window manager nobody gives the window its old size back, so it
// is remembered and set again.
void WindowBackend::toggleFullScreen() {
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  } else {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void WindowBackend::handleWindowEvent(const SDL_WindowEvent& event) {
  if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    windowResized();
  else if (event.event == SDL_WINDOWEVENT_EXPOSED)
    SDL_UpdateWindowSurface(window_);
}

void WindowBackend::waitForInput(Nanos wakeAt, Nanos /*deadline*/, std::vector<InputEvent>& events) {
  SDL_Event event;
  for (;;) {
    while (SDL_PollEvent(&event)) handle(event, events);
    if (!events.empty()) return;
    const Nanos t = now();
    if (t >= wakeAt) return;
    const bool got =
        wakeAt == kForever ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, waitMilliseconds(wakeAt - t));
    if (got) handle(event, events);
  }
}

std::optional<ErrorKind> WindowBackend::runCommand(const std::string& line) {
  CommandTerminal command(commandEvent_);
  if (const std::optional<ErrorKind> error = command.start(line)) return error;
  runCommandInWindow(command);
  // Keys typed after the command ended were meant for it, as a terminal's
  // typed-ahead input is dropped when the program takes it back.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  // The grid's picture is as it was: show it again, then what changed meanwhile.
  showGrid();
  return std::nullopt;
}

// Shows the command's screen and hands it the keys until it ends. A closed
// window ends the program, and with it the command (its terminal hangs up).
void WindowBackend::runCommandInWindow(CommandTerminal& command) {
  PixelRenderer screen(font_);
  showing_ = &screen.pixels();
  // The command's terminal shows from its start, as a terminal's screen
  // does while its command prints nothing yet.
  screen.render(command.cells());
  showAll(screen.pixels());
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) continue;
    if (lossWatch_.tellsLoss(event)) windowLost();
    if (event.type == commandEvent_) {
      const bool ended = command.takeOutput();
      if (ended) return;
      std::vector<GridRect> rects;
      for (const CellSpan& span : screen.render(command.cells())) rects.push_back(rectOf(span));
      showPicture(screen.pixels(), rects);
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
        std::_Exit(0);
      case SDL_KEYDOWN:
        if (togglesFullScreen(event.key.keysym))
          toggleFullScreen();
        else
          command.keyDown(event.key);
        break;
      case SDL_TEXTINPUT:
        command.text(event.text.text);
        break;
      case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
        // Nothing takes a drop while a command runs.
        SDL_free(event.drop.file);
        break;
      default:
        break;
    }
  }
}

}  // namespace tunedeck
