#pragma once
// An outside command on a pseudo-terminal of 80x25 whose screen is kept by
// an in-process terminal emulator (libvterm): the window shows that screen
// while the command runs and sends it the keys typed. Two helper threads wait
// for the command's output and for its end, and wake the window's event wait
// with an SDL event each time.

#include <SDL.h>
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/failure.h"
#include "window/pixel_renderer.h"

#include <vterm.h>

namespace tunedeck {

class CommandTerminal {
 public:
  // The SDL event type the helper threads send.
  explicit CommandTerminal(Uint32 wakeEvent);
  ~CommandTerminal();
  CommandTerminal(const CommandTerminal&) = delete;
  CommandTerminal& operator=(const CommandTerminal&) = delete;

  // Starts "/bin/sh -c line" with the helper folder first on its PATH.
  // Returns the error when the shell cannot be started: "Out of memory"
  // without memory or a process slot, "Illegal function call" otherwise.
  std::optional<ErrorKind> start(const std::string& line);

  // Takes the output that arrived into the emulator. Returns whether the
  // command has ended (its output is then all taken).
  bool takeOutput();

  // Keys typed at the window, passed on as a terminal sends them.
  void keyDown(const SDL_KeyboardEvent& key);
  void text(const char* utf8);

  // The emulator's screen in code page 437 glyphs and 24-bit colours.
  ShownCells cells() const;

 private:
  void readOutput();
  void waitForEnd();
  void send(const char* bytes, std::size_t size);
  void wake();
  static void sendToCommand(const char* bytes, std::size_t size, void* self);
  static int cursorMoved(VTermPos position, VTermPos old, int visible, void* self);
  static int propertySet(VTermProp property, VTermValue* value, void* self);

  Uint32 wakeEvent_;
  VTerm* term_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermPos cursor_{0, 0};
  bool cursorVisible_ = true;
  int master_ = -1;
  int stopRead_ = -1;  // read end: the reader stops when it becomes readable
  int stopWrite_ = -1;
  pid_t child_ = -1;
  std::thread reader_;
  std::thread waiter_;
  std::mutex mutex_;  // guards what the threads hand over below
  std::string output_;
  bool outputEnded_ = false;
  bool ended_ = false;
};

}  // namespace tunedeck
