#pragma once
// The Console in a window of its own (SDL2): the grid drawn with the VGA
// font, magnified by a whole factor and centred, smoothly scaled on where the
// window's size asks for it; F11 and Alt+Enter switch full screen; keys from SDL's key events,
// every key-down counting for the timed waits; outside commands run in a
// pseudo-terminal whose screen is drawn in the window meanwhile. Closing the
// window ends the program as a hang-up of its terminal would, unless the
// program asked to be told first.

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console_backend.h"
#include "window/cp437_font.h"
#include "window/pixel_renderer.h"
#include "window/sdl_keys.h"
#include "window/window_layout.h"
#include "window/window_loss.h"

namespace tunedeck {

class CommandTerminal;

class WindowBackend : public ConsoleBackend {
 public:
  // Opens the window; SDL's video must be initialised. The font must outlive it.
  WindowBackend(SDL_Window* window, const Cp437Font& font, WindowScale scale);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // steady_clock, the clock the audio backend schedules on too.
  Nanos now() override;
  // Draws only the cells that changed and shows only those.
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override;
  // Sleeps in SDL's event wait until an event or wakeAt; nothing polls.
  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override;
  std::optional<ErrorKind> runCommand(const std::string& line) override;
  // A note pushes an event of its own into SDL's queue, which ends the wait.
  void listenForNotes(NoteInbox& inbox) override;
  void setOnClose(OnClose onClose) override { onClose_ = onClose; }
  void setOnWindowLost(const std::function<void()>& keep) override { keepOnLoss_ = keep; }

  // Draws the grid's picture into the window again, e.g. after another
  // picture (a command's screen) covered it.
  void showGrid();

 private:
  // Takes one SDL event; a closed window ends the program here.
  void handle(const SDL_Event& event, std::vector<InputEvent>& events);
  void windowResized();
  bool layOutAgain(SDL_Surface* surface, const std::vector<Pixel>& grid);
  // Shows the whole window: the grid picture, magnified, on black.
  void showAll(const std::vector<Pixel>& grid);
  // Shows these rectangles of a grid picture, magnified (all of it after a
  // new size).
  void showPicture(const std::vector<Pixel>& grid, const std::vector<GridRect>& rects);
  GridRect drawGridRect(const std::vector<Pixel>& grid, GridRect rect);
  void toggleFullScreen();
  // The window events that concern the window itself, whatever it shows.
  void handleWindowEvent(const SDL_WindowEvent& event);
  void runCommandInWindow(CommandTerminal& command);
  // Another program destroyed the window: what the program keeps is kept,
  // and it ends as a close ends it, with nothing more drawn.
  [[noreturn]] void windowLost();
  // The window's size where it is larger than all the displays together: a
  // picture nobody can see would take memory for nothing.
  bool cappedToDisplays();

  SDL_Window* window_;
  const Cp437Font& font_;
  WindowScale scale_;
  PixelRenderer renderer_;
  // The picture the window shows: the grid's, or a command's while it runs.
  const std::vector<Pixel>* showing_ = nullptr;
  Uint32 commandEvent_ = 0;
  Uint32 noteEvent_ = 0;
  NoteInbox* notes_ = nullptr;
  OnClose onClose_ = OnClose::End;
  std::function<void()> keepOnLoss_;
  WindowLossWatch lossWatch_;
  SdlKeyReader keys_;
  PicturePlacement placement_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> picture_;  // the window's pixels, row after row
  // The grid magnified by the whole factor, while it is scaled smoothly on.
  std::vector<Pixel> sharp_;
  // The size to go back to from full screen.
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
};

}  // namespace tunedeck
