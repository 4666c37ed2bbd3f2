#pragma once
// Test support for the window: a private X server (Xvfb) started and stopped
// by the test, a built program started on it without a terminal, its window
// found by its process id, its pixels read back, keys sent through the XTest
// extension as a keyboard would, and the window closed as a window manager
// closes it (WM_DELETE_WINDOW).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/pty/pty_harness.h"
#include "tests/support/child_process.h"

// Xlib's own names, so that this header needs none of Xlib's.
using Display = struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)
using XID = unsigned long;

namespace tunedeck::xtest {

using std::chrono::milliseconds;

// Xvfb on a free display number, with one 1920x1200 screen of 24 bits.
class XServer {
 public:
  // Starts the server and waits until it takes connections; started() is
  // false (and why() says why) when it cannot.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool started() const { return display_ != nullptr; }
  const std::string& why() const { return why_; }
  // ":N"
  const std::string& name() const { return name_; }
  Display* display() const { return display_; }
  // Whether a window with this title is shown on the screen.
  bool showsWindowTitled(const std::string& title) const;
  // Switches the server's keyboard layout (setxkbmap); false when it cannot.
  bool setLayout(const std::string& layout) const;

 private:
  test_support::ChildProcess process_;
  std::string name_;
  std::string why_;
  Display* display_ = nullptr;
};

// A window manager (dwm, which keeps windows as the root's children) on the
// server while it lives, for what only a window manager does: full screen.
class WindowManager {
 public:
  // Starts it and waits until it manages the screen; started() is false
  // (and why() says why) when it cannot.
  explicit WindowManager(const XServer& server);
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool started() const { return started_; }
  const std::string& why() const { return why_; }

 private:
  test_support::ChildProcess process_;
  bool started_ = false;
  std::string why_;
};

// A picture read back from the window: 0x00RRGGBB pixels row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class WindowProgram {
 public:
  // Starts the program in the folder with standard input, output and error
  // away from any terminal (output and error go to a log beside the folder),
  // on the server.
  // The environment is a small fixed one (DISPLAY, PATH, HOME the folder,
  // the dummy audio driver) and the entries given ("NAME=value"), which
  // replace the fixed ones of their names.
  WindowProgram(const XServer& server, const std::filesystem::path& program, std::vector<std::string> arguments,
                const std::filesystem::path& folder, const std::vector<std::string>& environment = {});
  // Ends a program that still runs (SIGKILL) and collects it.
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // Waits until the program's window is shown; false on timeout.
  bool waitForWindow(milliseconds timeout);
  Picture picture() const;

  // A key pressed and released, by its X key name ("a", "Up", "Escape", "shift").
  void tap(const std::string& keyName);
  void press(const std::string& keyName);
  void release(const std::string& keyName);
  // Each character (lower-case letters, digits, blanks) tapped in turn.
  void type(const std::string& text);
  // The key at a place of the keyboard, by its X key code, whatever the layout.
  void tapKeyCode(int keyCode);

  // Puts another window over this one for a moment and takes it away, as
  // another program's window does: the X server keeps no copy, so the
  // program must draw the uncovered part again.
  void coverAndUncover();
  // Asks the window to close, as its close button does.
  void close();
  // Destroys the window from this connection, as another program does
  // (`xdotool windowclose`): no close is asked, the window is just gone.
  void destroy();
  // Drops the file on the window as a file manager does: the test is the
  // drag's source in the XDND protocol (enter, position, drop, and the
  // file's URI handed over as text/uri-list when the window asks for it).
  // True once the window said it has finished with the drop.
  bool dropFile(const std::filesystem::path& file, milliseconds timeout);
  // Moves the window to the top left of the screen and gives it a new size,
  // as a window manager does when the user resizes it.
  void resize(int width, int height);
  // The window's size as the X server has it now; nothing once it is gone.
  std::optional<std::pair<int, int>> size() const;
  // A line of the program's /proc status ("VmRSS", "VmHWM") in kilobytes; nothing once it is gone.
  std::optional<long> memoryKilobytes(const std::string& field) const;

  std::optional<pty::ExitStatus> waitForExit(milliseconds timeout);
  bool running();
  pid_t pid() const { return process_.pid(); }
  // What the program wrote on standard output and error.
  std::string log() const;

 private:
  void key(const std::string& keyName, bool down);

  Display* display_;
  test_support::ChildProcess process_;
  XID window_ = 0;
  std::filesystem::path log_;
};

}  // namespace tunedeck::xtest
