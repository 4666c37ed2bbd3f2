#pragma once
// End-to-end harness: runs a built program in a pseudo-terminal of 80x25 and
// reads its screen back through an in-process terminal emulator (libvterm),
// cell by cell, as the user's terminal would show it. Keys are sent as a
// terminal sends them; every wait is for a screen condition or the program's
// end, bounded by a timeout.
//
// The program runs as a shell with job control runs it: in its own process
// group in the terminal's foreground, under a small session leader that
// reports its stops and its end. So Ctrl-Z really stops it, and a test can
// continue it as fg does.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "tests/support/child_process.h"

struct VTerm;
struct VTermScreen;

namespace tunedeck::pty {

using std::chrono::milliseconds;

// What a terminal sends for the keys the programs use (xterm's encoding).
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kF1 = "\x1bOP";
// In raw mode Ctrl-C and Ctrl-Z arrive as bytes, not as signals.
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlZ = "\x1a";
}  // namespace keys

struct LaunchOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Where the program starts; empty: the test's own working folder.
  std::filesystem::path workingFolder;
  // Added to a small fixed environment (PATH, HOME, TERM=xterm-256color,
  // COLORTERM=truecolor, LANG=C.UTF-8); a name given here replaces its value.
  std::vector<std::pair<std::string, std::string>> environment{{"SDL_AUDIODRIVER", "dummy"}};
  int rows = 25;
  int columns = 80;
  // The emulator answers the program's queries (device attributes, cursor
  // position) as a terminal does; without it the test answers them itself
  // with send(), or leaves them unanswered.
  bool answerQueries = true;
  // Started as a shell's `&` starts it: in a process group of its own that
  // is not the terminal's foreground (the session leader keeps it).
  bool background = false;
};

// How the program ended: its exit status, or the signal that ended it.
using test_support::exitedWith;
using test_support::ExitStatus;
using test_support::killedBy;

// One cell as the terminal shows it.
struct TerminalCell {
  char32_t glyph = U' ';              // an empty cell shows a blank
  std::optional<std::uint8_t> cp437;  // the code page 437 code of that glyph, if it has one
  Rgb foreground;
  Rgb background;
  bool defaultForeground = false;  // the terminal's own colours, none set by the program
  bool defaultBackground = false;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

// Whether two snapshots of a terminal's modes agree in every flag and control character.
bool sameModes(const termios& a, const termios& b);

// The glyph a terminal shows for each code page 437 code, and back. Built
// here on glibc's own CP437 table, with the pictures of codes 1-31 and 127
// that iconv maps to control codes: independent of the program's table.
char32_t cp437ToUnicode(std::uint8_t code);
std::optional<std::uint8_t> unicodeToCp437(char32_t glyph);

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when the pseudo-terminal
  // cannot be made. A program that cannot be executed exits with status 127.
  explicit PtySession(const LaunchOptions& options);
  // Ends a program that still runs (SIGKILL) and collects it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as typed keys.
  void send(std::string_view bytes);
  // Sends as many of the bytes as the terminal takes now, without waiting
  // for a program that does not read; returns how many it took.
  std::size_t offer(std::string_view bytes);
  // Sends a signal to the program, as kill(1) would.
  void sendSignal(int signal);
  // Gives the terminal a new size; the kernel tells the program by SIGWINCH.
  void resize(int rows, int columns);
  // Continues a stopped program in the foreground, as a shell's fg does, and
  // waits until it runs again; returns whether it does within the timeout.
  bool continueProgram(milliseconds timeout = milliseconds(5'000));
  // Continues a stopped program in the background, as a shell's bg does:
  // the terminal's foreground goes to the session leader first. Returns
  // whether the leader was asked; a program that stops again at once may
  // never be seen running (see waitForStopAfter).
  bool continueInBackground();
  // What another program sharing the terminal does, e.g. the shell while
  // this one is stopped: writes to the screen, sets the terminal's modes.
  void writeToTerminal(std::string_view bytes);
  void setModes(const termios& modes);
  // Closes the terminal, as when its window is closed: the program sees a
  // hang-up. Nothing can be sent or read afterwards.
  void hangUp();

  // Reads the program's output into the emulator until the condition holds
  // (it is tested after every read) or the timeout passes. Returns whether it held.
  bool waitUntil(const std::function<bool()>& condition, milliseconds timeout);
  // Waits until the row shows the UTF-8 text from the column on.
  bool waitForText(int row, int column, std::string_view text, milliseconds timeout);
  // Waits until some row shows the text.
  bool waitForTextAnywhere(std::string_view text, milliseconds timeout);
  // Waits until the program's output from the offset on holds the bytes.
  bool waitForOutput(std::string_view bytes, std::size_t from, milliseconds timeout);
  // Waits for the program to end, reading what it still writes; nothing on timeout.
  std::optional<ExitStatus> waitForExit(milliseconds timeout);
  // Waits until the program is stopped (Ctrl-Z, SIGTSTP); false on timeout or when it ended.
  bool waitForStop(milliseconds timeout);
  // Waits until the program has stopped more often than `stops` times
  // (stops()); false on timeout or when it ended.
  bool waitForStopAfter(int stops, milliseconds timeout);

  // The screen as shown now; rows and columns are 1-based, as in the programs.
  TerminalCell cell(int row, int column) const;
  // The glyphs of a row as UTF-8.
  std::string rowText(int row, int first = 1, int last = kColumns) const;
  // The codes of a row as code page 437 bytes; a glyph without a code gives '?'.
  std::string rowCodes(int row, int first = 1, int last = kColumns) const;
  // Every row, one per line: for failure messages.
  std::string screenText() const;
  bool rowContains(int row, std::string_view text) const;

  bool alternateScreen() const { return alternateScreen_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Everything the program has written so far.
  const std::string& output() const { return output_; }
  bool running() const { return !status_.has_value(); }
  bool stopped() const { return stopped_; }
  // The signal that stopped the program last (SIGTSTP, SIGTTOU, ...), 0 before any stop.
  int stopSignal() const { return stopSignal_; }
  // How often the program has stopped so far.
  int stops() const { return stops_; }
  pid_t pid() const { return pid_; }
  // The terminal side, e.g. for tcgetattr after the program ended.
  int masterFd() const { return master_; }
  // The terminal's modes before the program started, and now.
  const termios& originalModes() const { return originalModes_; }
  termios currentModes() const;

 private:
  // Waits up to the timeout for output or a report of the session leader and takes it in.
  void pump(milliseconds timeout);
  void readAvailable();
  void showOutput(bool everything);
  void takeReport();

  friend struct EmulatorCallbacks;

  int rows_;
  int columns_;
  bool answerQueries_;
  pid_t pid_ = -1;
  pid_t leader_ = -1;
  int master_ = -1;
  int reports_ = -1;   // the session leader's reports: stopped, continued, ended
  int commands_ = -1;  // to the session leader: continue in the background
  bool outputEnded_ = false;
  bool stopped_ = false;
  int stopSignal_ = 0;
  int stops_ = 0;
  termios originalModes_{};
  std::optional<ExitStatus> status_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool alternateScreen_ = false;
  bool cursorVisible_ = true;
  std::string output_;
  std::string unshown_;  // output not yet given to the emulator: a frame still coming
};

// The path of a program built in this build tree (bin/<name>), found from
// the test program's own place in <build>/tests.
std::filesystem::path builtProgram(std::string_view name);

}  // namespace tunedeck::pty
