/*
 * Runs a shell command on a pseudo-terminal and keeps the screen it draws. start launches the
 * command and two threads: one collects its output in a buffer, the other waits for its end, and
 * both push an SDL event. The owner then calls takeOutput, which feeds the buffer to libvterm and
 * returns true once the command has ended; cells gives the screen as it stands. Keys travel the
 * other way, into the terminal's master side. The mutex guards the buffer and the end flags but
 * not the libvterm state, so takeOutput, keyDown, text and cells must stay on one thread.
 */
#include "window/command_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/command_start.h"
#include "base/cp437.h"
#include "console/screen.h"

namespace tunedeck {
namespace {

// The PC's text colours for the terminal's 16 colours (black, red, green,
// brown, blue, magenta, cyan, light grey, then the bright ones), so a command
// looks as it would on the console; grey on black by default.
// clang-format off
constexpr std::array<Rgb, 16> kTerminalColours{{
  {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
  {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
  {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
  {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// The keys a terminal sends as sequences, by SDL key code.
struct SpecialKey {
  SDL_Keycode sdl;
  VTermKey vterm;
};
// Keys found here are encoded by libvterm, since their sequences depend on modifiers and on modes
// the command has set. Both Enter keys send the same.
constexpr std::array kSpecialKeys{
    SpecialKey{SDLK_RETURN, VTERM_KEY_ENTER},      SpecialKey{SDLK_KP_ENTER, VTERM_KEY_ENTER},
    SpecialKey{SDLK_TAB, VTERM_KEY_TAB},           SpecialKey{SDLK_BACKSPACE, VTERM_KEY_BACKSPACE},
    SpecialKey{SDLK_ESCAPE, VTERM_KEY_ESCAPE},     SpecialKey{SDLK_UP, VTERM_KEY_UP},
    SpecialKey{SDLK_DOWN, VTERM_KEY_DOWN},         SpecialKey{SDLK_LEFT, VTERM_KEY_LEFT},
    SpecialKey{SDLK_RIGHT, VTERM_KEY_RIGHT},       SpecialKey{SDLK_INSERT, VTERM_KEY_INS},
    SpecialKey{SDLK_DELETE, VTERM_KEY_DEL},        SpecialKey{SDLK_HOME, VTERM_KEY_HOME},
    SpecialKey{SDLK_END, VTERM_KEY_END},           SpecialKey{SDLK_PAGEUP, VTERM_KEY_PAGEUP},
    SpecialKey{SDLK_PAGEDOWN, VTERM_KEY_PAGEDOWN},
};

VTermColor vtermColour(Rgb colour) {
  VTermColor c;
  vterm_color_rgb(&c, colour.red, colour.green, colour.blue);
  return c;
}

VTermModifier modifiersOf(Uint16 mod) {
  int result = VTERM_MOD_NONE;
  // Each KMOD mask covers the left and the right key, so either one sets the modifier.
  if (mod & KMOD_SHIFT) result |= VTERM_MOD_SHIFT;
  if (mod & KMOD_CTRL) result |= VTERM_MOD_CTRL;
  if (mod & KMOD_ALT) result |= VTERM_MOD_ALT;
  return static_cast<VTermModifier>(result);
}

Pixel pixelOfColour(const VTermScreen* screen, VTermColor colour) {
  // Turns a palette index into red, green and blue in place, which is why the colour is taken by
  // value; the rgb fields hold nothing usable for an indexed colour before this.
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return pixelOf(Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeCommand(int slave, char* const* argv, char* const* envp) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  // The slave becomes standard input, output and error. The new session above comes first because
  // only a session leader can take a controlling terminal.
  for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
  // If the slave were itself 0, 1 or 2, closing it would take away a descriptor just set up.
  if (slave > 2) ::close(slave);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  // Ignored signals stay ignored across execve, so without this the command would inherit what
  // this program ignores. The signal mask is inherited too and is emptied below for the same
  // reason.
  for (const int signal : kCommandResetSignals) ::sigaction(signal, &defaults, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
  ::execve("/bin/sh", argv, envp);
  ::_exit(127);
}

}  // namespace

CommandTerminal::CommandTerminal(Uint32 wakeEvent) : wakeEvent_(wakeEvent), term_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(term_, 1);
  // libvterm keeps this pointer, and the one given with the screen callbacks, so the object must
  // stay at its address. Encoded keys and replies to the command's queries come out through this
  // callback.
  vterm_output_set_callback(term_, &CommandTerminal::sendToCommand, this);
  screen_ = vterm_obtain_screen(term_);
  callbacks_.movecursor = &CommandTerminal::cursorMoved;
  callbacks_.settermprop = &CommandTerminal::propertySet;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Lets full-screen programs draw on a second screen and give the first one back when they leave.
  vterm_screen_enable_altscreen(screen_, 1);
  VTermState* state = vterm_obtain_state(term_);
  for (int index = 0; index < static_cast<int>(kTerminalColours.size()); ++index) {
    const VTermColor colour = vtermColour(kTerminalColours[static_cast<std::size_t>(index)]);
    vterm_state_set_palette_color(state, index, &colour);
  }
  const VTermColor grey = vtermColour(kTerminalColours[7]);
  const VTermColor black = vtermColour(kTerminalColours[0]);
  vterm_state_set_default_colors(state, &grey, &black);
  // Comes after the colours and callbacks, so that the blank screen takes these defaults and the
  // first cursor state is reported.
  vterm_screen_reset(screen_, 1);
}

CommandTerminal::~CommandTerminal() {
  // The reader waits in poll without a timeout, and this byte is what wakes it. It must be joined
  // before the descriptors it polls are closed.
  if (stopWrite_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_, &byte, 1);
  }
  if (reader_.joinable()) reader_.join();
  // The negative id reaches the whole process group, which the child leads since its setsid.
  if (child_ > 0 && !ended_) {
    // Leaving while the command runs (an exception): it gets the hang-up a closed terminal gives.
    ::kill(-child_, SIGHUP);
  }
  // Returns only when the shell has ended, so the hang-up has to be sent first.
  if (waiter_.joinable()) waiter_.join();
  for (const int fd : {master_, stopRead_, stopWrite_})
    if (fd >= 0) ::close(fd);
  vterm_free(term_);
}

// Gives no value on success. Meant for one command per object: descriptors opened before a failure
// stay in the members for the destructor to close.
std::optional<ErrorKind> CommandTerminal::start(const std::string& line) {
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return ErrorKind::IllegalFunctionCall;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    ::close(slave);
    return ErrorKind::IllegalFunctionCall;
  }
  stopRead_ = stop[0];
  stopWrite_ = stop[1];

  // A terminal of its own kind and size: what the caller's said does not hold here.
  CommandStart start(line, {"TERM", "COLORTERM", "LINES", "COLUMNS"}, {"TERM=xterm-256color", "COLORTERM=truecolor"});

  // The argument and environment lists are prepared before the fork, as the child may not safely
  // allocate memory when other threads exist.
  child_ = ::fork();
  if (child_ == 0) becomeCommand(slave, start.argv(), start.envp());
  // Saved at once, because close may change errno. The parent gives up its slave so that reading
  // the master fails when the last process using the terminal is gone; an open copy here would
  // prevent that.
  const int forkError = errno;
  ::close(slave);
  if (child_ < 0) return commandStartError(forkError);
  // The threads start after child_ and the descriptors are set, as they read them without a lock.
  reader_ = std::thread([this] { readOutput(); });
  waiter_ = std::thread([this] { waitForEnd(); });
  return std::nullopt;
}

// Called from both threads; SDL_PushEvent may be used from any thread.
void CommandTerminal::wake() {
  SDL_Event event{};
  event.type = wakeEvent_;
  SDL_PushEvent(&event);
}

void CommandTerminal::readOutput() {
  std::array<char, 4096> buffer{};
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{master_, POLLIN, 0}, pollfd{stopRead_, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Leaves at once even if the master has output waiting: takeOutput reads that itself after the
    // join.
    if (fds[1].revents) return;
    const ssize_t got = ::read(master_, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // every writer is gone (EIO)
    {
      const std::lock_guard lock(mutex_);
      output_.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Sent after the lock is released, so the woken thread need not wait for it.
    wake();
  }
  {
    const std::lock_guard lock(mutex_);
    outputEnded_ = true;
  }
  wake();
}

void CommandTerminal::waitForEnd() {
  int status = 0;
  // Only an interrupted wait is repeated. The exit status is collected but not kept.
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  wake();
}

bool CommandTerminal::takeOutput() {
  std::string output;
  bool ended = false;
  {
    const std::lock_guard lock(mutex_);
    // Swapping keeps the lock short: parsing happens outside it, and the reader can go on
    // appending meanwhile.
    output.swap(output_);
    ended = ended_;
  }
  if (!output.empty()) vterm_input_write(term_, output.data(), output.size());
  if (!ended) return false;
  // The command has ended: stop the reader and take what it left unread
  // (a program it started in the background may still hold the terminal).
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(stopWrite_, &byte, 1);
  // From here on this thread alone reads the master, so no bytes can be split between two readers.
  if (reader_.joinable()) reader_.join();
  {
    const std::lock_guard lock(mutex_);
    // Picks up what the reader added after the first swap. These bytes are older than those still
    // in the terminal, so appending the rest below keeps the order.
    output.swap(output_);
  }
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  // The master no longer blocks, so the loop ends when nothing is waiting, even if a background
  // program keeps the terminal open.
  while ((got = ::read(master_, buffer.data(), buffer.size())) > 0)
    output.append(buffer.data(), static_cast<std::size_t>(got));
  if (!output.empty()) vterm_input_write(term_, output.data(), output.size());
  return true;
}

void CommandTerminal::sendToCommand(const char* bytes, std::size_t size, void* self) {
  static_cast<CommandTerminal*>(self)->send(bytes, size);
}

void CommandTerminal::send(const char* bytes, std::size_t size) {
  while (size > 0) {
    // A write may take only part of the bytes; the loop moves on by what was taken and sends the
    // rest.
    const ssize_t written = ::write(master_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the command is gone or not reading: the keys are lost, as on a terminal
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

int CommandTerminal::cursorMoved(VTermPos position, VTermPos /*old*/, int /*visible*/, void* self) {
  static_cast<CommandTerminal*>(self)->cursor_ = position;
  return 1;
}

int CommandTerminal::propertySet(VTermProp property, VTermValue* value, void* self) {
  // Other properties, such as the title, are reported as handled and dropped.
  if (property == VTERM_PROP_CURSORVISIBLE) static_cast<CommandTerminal*>(self)->cursorVisible_ = value->boolean != 0;
  return 1;
}

void CommandTerminal::keyDown(const SDL_KeyboardEvent& key) {
  const VTermModifier mod = modifiersOf(key.keysym.mod);
  for (const SpecialKey& special : kSpecialKeys) {
    if (special.sdl == key.keysym.sym) {
      vterm_keyboard_key(term_, special.vterm, mod);
      return;
    }
  }
  if (key.keysym.sym >= SDLK_F1 && key.keysym.sym <= SDLK_F12) {
    // SDL numbers F1 to F12 in a row, so F5 gives 1 + 4 = 5.
    vterm_keyboard_key(term_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + key.keysym.sym - SDLK_F1)), mod);
    return;
  }
  // Ctrl with a letter types its control code; other text comes as text.
  if ((key.keysym.mod & KMOD_CTRL) && key.keysym.sym >= SDLK_a && key.keysym.sym <= SDLK_z)
    vterm_keyboard_unichar(term_, static_cast<uint32_t>(key.keysym.sym), mod);
}

// Goes to the command as it is, without libvterm; the text must end with a zero byte.
void CommandTerminal::text(const char* utf8) { send(utf8, std::strlen(utf8)); }

ShownCells CommandTerminal::cells() const {
  ShownCells cells;
  cells.reserve(static_cast<std::size_t>(kRows * kColumns));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      // An empty cell holds 0 and is shown as a blank. Only the first code point counts, so
      // combining marks are left out.
      const char32_t glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
      // A character that code page 437 lacks is shown as '?'.
      const std::uint8_t code = cp437FromUnicode(glyph).value_or(static_cast<std::uint8_t>('?'));
      Pixel foreground = pixelOfColour(screen_, cell.fg);
      Pixel background = pixelOfColour(screen_, cell.bg);
      // The drawing side gets the colours already exchanged and needs no reverse flag.
      if (cell.attrs.reverse) std::swap(foreground, background);
      // Marks one cell at most, and none while the command hides the cursor.
      const bool cursor = cursorVisible_ && cursor_.row == row && cursor_.col == column;
      cells.push_back({code, foreground, background, cursor});
    }
  }
  return cells;
}

}  // namespace tunedeck
