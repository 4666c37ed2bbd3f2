#include "terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ending_signals.h"
#include "base/environment.h"
#include "terminal/colour_mode.h"
#include "terminal/command_runner.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// How long the start-up queries may go unanswered.
constexpr Nanos kQueryPatience = milliseconds(150);

// Kitty keyboard flags: 1 disambiguate (Esc arrives alone), 2 event types,
// 4 alternate keys (the key's place on a US keyboard, which the instrument
// plays by), 8 every key as an escape code (modifiers alone too), 16 the
// typed text. Event types come only with 8 and 16, or releases of Enter look
// like presses.
constexpr std::string_view kPushKeyboardFlags = "\x1b[>31u";
constexpr std::string_view kPopKeyboardFlags = "\x1b[<u";
constexpr std::string_view kKeyboardQueries = "\x1b[?u\x1b[c";
constexpr std::string_view kAskToGrow = "\x1b[8;25;80t";

// Alternate screen, cursor hidden, autowrap off (the last column must not wrap).
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// CAN ends any escape sequence a signal cut off; then the reverse of entering.
constexpr std::string_view kLeaveScreenStart = "\x18\x1b[?2026l";
constexpr std::string_view kLeaveScreenEnd = "\x1b[0m\x1b[?7h\x1b[?12l\x1b[?25h\x1b[?1049l";

// On every ending signal (base/ending_signals.h) the terminal is given back
// first, then the program dies by it. SIGPIPE is ignored instead, so that a
// write into a pipe whose reader left fails with EPIPE.
constexpr std::array kFlagSignals{SIGWINCH, SIGTSTP, SIGCONT};

// How much of the terminal the program holds.
enum Owning : std::sig_atomic_t {
  kNothing = 0,
  kModes = 1,   // raw mode only, while the start-up queries are answered
  kScreen = 2,  // raw mode and the program's screen
};

// What the signal handlers need, prepared in advance: they only write this
// string, reset the terminal modes and set flags (signal-safety(7)).
struct SignalSide {
  volatile std::sig_atomic_t owning = 0;  // what to restore on the way out: an Owning value
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t suspendAsked = 0;
  volatile std::sig_atomic_t continued = 0;
  termios original{};
  termios raw{};
  std::array<char, 128> leave{};
  std::size_t leaveLength = 0;
  int savedStderr = -1;  // the terminal, while fd 2 points away from it
  int quietStderr = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::array<struct sigaction, NSIG> oldFatal{};  // by signal number
  struct sigaction oldPipe {};
  std::array<struct sigaction, kFlagSignals.size()> oldFlag{};
};

SignalSide side;

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, 100);
        continue;
      }
      return;  // the terminal is gone
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void writeAll(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

// What becomes of keys typed at the program's screen that it has not read
// when it gives the terminal back.
enum class TypedAhead { Kept, Dropped };

// Gives the terminal back as it was. Safe in a signal handler; does nothing
// when the program holds nothing of it.
// On the way out the keys typed at the screen and not yet read go first:
// the kernel may take in a key some time after it was typed, and a Ctrl-C
// or Ctrl-\ typed to the program would become a signal that ends it once
// the modes are back. What is typed after the modes are back is the
// terminal's as usual.
// SIGTTOU is held meanwhile: a program sent to the background while it held
// the terminal would otherwise be stopped here, in an ending signal's handler,
// and never end.
void restoreTerminal(TypedAhead typedAhead) {
  if (side.owning == kNothing) return;
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
  if (side.owning == kScreen) writeAll(STDOUT_FILENO, side.leave.data(), side.leaveLength);
  if (typedAhead == TypedAhead::Dropped) ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &side.original);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (side.savedStderr >= 0) ::dup2(side.savedStderr, STDERR_FILENO);
  // Only now: a signal that cuts the steps above short still finds them to do.
  side.owning = kNothing;
}

void setLeaveString(bool popKeyboardFlags) {
  std::string leave(kLeaveScreenStart);
  if (popKeyboardFlags) leave += kPopKeyboardFlags;
  leave += kLeaveScreenEnd;
  std::memcpy(side.leave.data(), leave.data(), leave.size());
  side.leaveLength = leave.size();
}

void wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(side.wakeWrite, &byte, 1);
}

// After a command that was ended: it may have left any mode and screen
// behind, so the terminal gets the program's original modes and a reset.
void restoreAfterCommand() {
  writeAll(STDOUT_FILENO, kLeaveScreenStart.data(), kLeaveScreenStart.size());
  writeAll(STDOUT_FILENO, kLeaveScreenEnd.data(), kLeaveScreenEnd.size());
  ::tcsetattr(STDIN_FILENO, TCSANOW, &side.original);
}

// On the way out, once the program has chosen how it ends: Ctrl-C and
// Ctrl-\ that reach the normal-mode terminal while it dies must not end it
// by another signal. Never undone, as the process is ending. Safe in a
// signal handler.
void ignoreKeyboardSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, nullptr);
  ::sigaction(SIGQUIT, &ignore, nullptr);
}

void onFatalSignal(int signal) {
  const int savedErrno = errno;
  ignoreKeyboardSignals();
  // A command still running on the terminal ends first, so that it is not left behind.
  if (endRunningCommand(signal)) restoreAfterCommand();
  restoreTerminal(TypedAhead::Dropped);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // Delivered as the handler returns, now with the default action: the
  // program dies by the same signal. A fault re-runs and dies the same way.
  ::raise(signal);
  errno = savedErrno;
}

void onFlagSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) side.resized = 1;
  if (signal == SIGTSTP) side.suspendAsked = 1;
  if (signal == SIGCONT) side.continued = 1;
  wake();
  errno = savedErrno;
}

void setDisposition(int signal, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  ::sigaction(signal, &action, old);
}

// Lets the signal take its default action on this process now (end or stop).
void raiseWithDefaultAction(int signal, StopReach reach = StopReach::ThisProcess) {
  setDisposition(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  if (reach == StopReach::ProcessGroup) {
    ::kill(0, signal);
  } else {
    ::raise(signal);
  }
}

// Whether the program's group has the terminal's foreground; a terminal
// that is not the controlling one has no foreground to wait for.
bool inForeground() {
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

// In the background (a shell's `&`, or `bg` after Ctrl-Z) the program stops
// as the terminal would stop it, before it touches the terminal, until fg
// brings it to the foreground. Stopped there it holds nothing of the
// terminal, so an ending signal (with the SIGCONT a shell's kill adds) ends
// it at once. In an orphaned group no stop is possible (the system drops
// it): the program goes on as before.
void waitForForeground() {
  while (!inForeground()) {
    side.continued = 0;
    raiseWithDefaultAction(SIGTTOU, StopReach::ProcessGroup);
    if (!side.continued) return;
  }
}

// A stack of its own for the handlers, so a stack overflow still restores.
void provideSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  static std::array<char, 64 * 1024> stack;
  stack_t ours{};
  ours.ss_sp = stack.data();
  ours.ss_size = stack.size();
  ::sigaltstack(&ours, nullptr);
}

// The signals that would write to the terminal or change its state are held
// back while a frame goes out, so no frame is cut in an escape sequence.
class FrameSignalsHeld {
 public:
  FrameSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : endingSignals()) sigaddset(&held, signal);
    for (const int signal : kFlagSignals) sigaddset(&held, signal);
    for (const int crash : kCrashSignals) sigdelset(&held, crash);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~FrameSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  FrameSignalsHeld(const FrameSignalsHeld&) = delete;
  FrameSignalsHeld& operator=(const FrameSignalsHeld&) = delete;

 private:
  sigset_t old_{};
};

// While the terminal is given away (to a command, or to the shell while the
// program is stopped) its modes turn Ctrl-C and Ctrl-\ into signals, sent to
// whoever has the foreground: in the moments before the command takes it
// and after it gave it back, that is the program. Keys typed then are not
// the program's to act on: the two signals are ignored from before the
// terminal is given away until raw mode is back.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    setDisposition(SIGINT, SIG_IGN, &interrupt_);
    setDisposition(SIGQUIT, SIG_IGN, &quit_);
  }
  ~KeyboardSignalsIgnored() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// Puts the program's screen up: fd 2 away from the terminal, raw mode, the
// alternate screen, keyboard flags pushed.
// Each step is marked as owned before it is taken, so a signal between two
// steps restores what the first changed.
void takeTerminal(bool keyboardProtocol) {
  side.owning = kModes;
  if (side.quietStderr >= 0) ::dup2(side.quietStderr, STDERR_FILENO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &side.raw);
  std::string enter(kEnterScreen);
  if (keyboardProtocol) enter += kPushKeyboardFlags;
  side.owning = kScreen;
  writeAll(enter);
}

// Ctrl-C ends the program the way the signal would have, the terminal first.
[[noreturn]] void interruptProgram() {
  ignoreKeyboardSignals();
  restoreTerminal(TypedAhead::Dropped);
  std::fflush(nullptr);
  raiseWithDefaultAction(SIGINT);
  std::_Exit(130);
}

[[noreturn]] void hangUp() {
  ignoreKeyboardSignals();
  restoreTerminal(TypedAhead::Dropped);
  raiseWithDefaultAction(SIGHUP);
  std::_Exit(129);
}

void drainWakePipe() {
  std::array<char, 64> sink{};
  while (::read(side.wakeRead, sink.data(), sink.size()) > 0) {
  }
}

bool keyAmong(const std::vector<InputEvent>& events) {
  return std::any_of(events.begin(), events.end(),
                     [](const InputEvent& e) { return e.kind != InputEvent::Kind::Repaint; });
}

}  // namespace

void restoreTerminalNow() {
  // Only on the way out: the fatal hook, and exit.
  ignoreKeyboardSignals();
  restoreTerminal(TypedAhead::Dropped);
}

TerminalBackend::TerminalBackend(std::string programName, CursorAddressing addressing, KeysAtNotice keysAtNotice)
    : programName_(std::move(programName)), keysAtNotice_(keysAtNotice),
      renderer_(chooseColourMode(environment("TERM"), environment("COLORTERM"))) {
  ::tcgetattr(STDIN_FILENO, &side.original);
  side.raw = side.original;
  ::cfmakeraw(&side.raw);
  side.raw.c_cc[VMIN] = 1;
  side.raw.c_cc[VTIME] = 0;

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
    side.wakeRead = pipeEnds[0];
    side.wakeWrite = pipeEnds[1];
  }
  // What the audio stack prints must not land on the screen.
  if (::isatty(STDERR_FILENO)) {
    side.savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    side.quietStderr = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  setLeaveString(false);

  provideSignalStack();
  for (const int signal : endingSignals()) {
    struct sigaction& old = side.oldFatal[static_cast<std::size_t>(signal)];
    ::sigaction(signal, nullptr, &old);
    // A signal the caller ignores stays ignored (nohup, a shell's background job).
    if (old.sa_handler != SIG_IGN) setDisposition(signal, onFatalSignal);
  }
  setDisposition(SIGPIPE, SIG_IGN, &side.oldPipe);
  for (std::size_t i = 0; i < kFlagSignals.size(); ++i) setDisposition(kFlagSignals[i], onFlagSignal, &side.oldFlag[i]);
  static const bool atExitRegistered = std::atexit(restoreTerminalNow) == 0;
  (void)atExitRegistered;

  waitForForeground();
  // The queries first, on the terminal as it is, so a terminal that cannot
  // show the program is left unchanged.
  side.owning = kModes;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &side.raw);
  const bool answered = detectKeyboardProtocol();
  if (!answered && addressing != CursorAddressing::Present) {
    refused_ = true;
    restoreTerminal(TypedAhead::Kept);
    return;
  }
  takeTerminal(keyboardProtocol_);
  querySize();
}

TerminalBackend::~TerminalBackend() {
  if (notes_) notes_->setDoorbell({});
  restoreTerminal(TypedAhead::Dropped);
  for (const int signal : endingSignals()) {
    ::sigaction(signal, &side.oldFatal[static_cast<std::size_t>(signal)], nullptr);
  }
  ::sigaction(SIGPIPE, &side.oldPipe, nullptr);
  for (std::size_t i = 0; i < kFlagSignals.size(); ++i) ::sigaction(kFlagSignals[i], &side.oldFlag[i], nullptr);
  for (int* fd : {&side.wakeRead, &side.wakeWrite, &side.savedStderr, &side.quietStderr}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

Nanos TerminalBackend::now() { return steadyNow(); }

// A terminal with the kitty keyboard protocol answers its query before the
// device attributes, which every terminal answers; some answer neither.
bool TerminalBackend::detectKeyboardProtocol() {
  writeAll(kKeyboardQueries);
  const Nanos giveUpAt = now() + kQueryPatience;
  bool answered = false;
  bool supported = false;
  std::vector<DecodedInput> decoded;
  while (!answered) {
    const Nanos t = now();
    if (t >= giveUpAt) break;
    if (!pollInput(giveUpAt - t)) continue;
    takeInput(decoded);
    std::vector<DecodedInput> keys;
    for (DecodedInput& input : decoded) {
      if (input.kind == DecodedInput::Kind::KeyboardProtocolReply)
        supported = true;
      else if (input.kind == DecodedInput::Kind::DeviceAttributesReply)
        answered = true;
      else
        keys.push_back(std::move(input));
    }
    decoded.clear();
    deliver(keys, early_);
  }
  if (supported) {
    keyboardProtocol_ = true;
    setLeaveString(true);
  }
  return answered || supported;
}

void TerminalBackend::querySize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    // A terminal that reports no size is taken to be large enough.
    rows_ = kRows;
    columns_ = kColumns;
  }
  // On a larger terminal the grid sits in the middle, as on a monitor.
  renderer_.setOrigin(std::max(0, (rows_ - kRows) / 2), std::max(0, (columns_ - kColumns) / 2));
}

bool TerminalBackend::largeEnough() { return rows_ >= kRows && columns_ >= kColumns; }

bool TerminalBackend::pollInput(std::optional<Nanos> timeout) {
  std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{side.wakeRead, POLLIN, 0}};
  timespec limit{};
  if (timeout) {
    const Nanos wait = std::max(*timeout, Nanos{0});
    limit.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
  }
  const int ready = ::ppoll(fds.data(), side.wakeRead >= 0 ? 2 : 1, timeout ? &limit : nullptr, nullptr);
  if (ready <= 0) return false;
  if (fds[1].revents) drainWakePipe();
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hangUp();
  return (fds[0].revents & POLLIN) != 0;
}

void TerminalBackend::takeInput(std::vector<DecodedInput>& decoded) {
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
  if (got == 0 || (got < 0 && errno == EIO)) hangUp();
  if (got > 0) decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), now(), decoded);
}

void TerminalBackend::deliver(std::vector<DecodedInput>& decoded, std::vector<InputEvent>& events) {
  for (DecodedInput& input : decoded) {
    switch (input.kind) {
      case DecodedInput::Kind::Key:
        events.push_back({InputEvent::Kind::Key, std::move(input.key), std::move(input.position), 0, input.repeat});
        break;
      case DecodedInput::Kind::KeyDown:
        events.push_back({InputEvent::Kind::KeyDown, {}, {}});
        break;
      case DecodedInput::Kind::Interrupt:
        interruptProgram();
      case DecodedInput::Kind::Suspend:
        suspend(StopReach::ProcessGroup);
        events.push_back({InputEvent::Kind::Repaint, {}, {}});
        // What was typed after Ctrl-Z is dropped with the rest of the typed-ahead input.
        decoded.clear();
        return;
      case DecodedInput::Kind::KeyboardProtocolReply:
      case DecodedInput::Kind::DeviceAttributesReply:
        break;  // late answers to the start-up queries
    }
  }
  decoded.clear();
}

void TerminalBackend::takeSignalFlags(std::vector<InputEvent>& events) {
  if (side.suspendAsked) {
    // Whoever sent SIGTSTP chose what it stops: this process alone, or its group.
    suspend(StopReach::ThisProcess);
    events.push_back({InputEvent::Kind::Repaint, {}, {}});
  }
  if (side.continued) {
    // Stopped and continued from outside: whoever ran meanwhile may have
    // changed the modes and the screen.
    side.continued = 0;
    retakeTerminal();
    events.push_back({InputEvent::Kind::Repaint, {}, {}});
  }
  if (side.resized) {
    side.resized = 0;
    querySize();
    renderer_.invalidate();
    events.push_back({InputEvent::Kind::Repaint, {}, {}});
  }
}

// After a command or a suspension: the program's screen again, typed-ahead
// input dropped, everything drawn anew.
void TerminalBackend::retakeTerminal() {
  waitForForeground();
  takeTerminal(keyboardProtocol_);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  renderer_.invalidate();
  querySize();
}

// Ctrl-Z: leave the screen, stop as the default action would, and come back on fg.
void TerminalBackend::suspend(StopReach reach) {
  side.suspendAsked = 0;
  const KeyboardSignalsIgnored keyboardSignals;
  restoreTerminal(TypedAhead::Kept);
  raiseWithDefaultAction(SIGTSTP, reach);
  // Running again.
  setDisposition(SIGTSTP, onFlagSignal);
  side.continued = 0;
  side.suspendAsked = 0;
  retakeTerminal();
}

void TerminalBackend::waitUntilLargeEnough() {
  if (!askedToGrow_) {
    // Many terminals refuse; those that grow report it by SIGWINCH.
    askedToGrow_ = true;
    writeAll(kAskToGrow);
  }
  std::vector<DecodedInput> decoded;
  while (!largeEnough()) {
    writeAll(smallTerminalNotice(programName_, rows_, columns_));
    renderer_.invalidate();
    for (;;) {
      // Keys typed at the notice would act on a screen nobody sees: only
      // Ctrl-C and Ctrl-Z take effect, unless any key ends the program.
      std::vector<InputEvent> events;
      if (pollInput(std::nullopt)) {
        takeInput(decoded);
        deliver(decoded, events);
      }
      if (keysAtNotice_ == KeysAtNotice::EndTheProgram && keyAmong(events)) {
        noticeDismissed_ = true;
        early_.insert(early_.end(), events.begin(), events.end());
        return;
      }
      takeSignalFlags(events);
      const bool changed = std::any_of(events.begin(), events.end(),
                                       [](const InputEvent& e) { return e.kind == InputEvent::Kind::Repaint; });
      if (changed) break;  // resized, or back from a suspension: the notice again, or the grid
    }
  }
}

void TerminalBackend::present(const Screen& screen, const Palette& palette, BlinkPhase phase) {
  std::vector<InputEvent> later;
  takeSignalFlags(later);
  if (!largeEnough() && !noticeDismissed_) waitUntilLargeEnough();
  // The key that ends the program was typed at the notice: it stays up.
  if (!largeEnough()) return;
  const std::string frame = renderer_.render(screen, palette, phase);
  if (frame.empty()) return;
  const FrameSignalsHeld held;
  writeAll(frame);
}

void TerminalBackend::waitForInput(Nanos wakeAt, Nanos /*deadline*/, std::vector<InputEvent>& events) {
  if (!early_.empty()) {
    events.insert(events.end(), early_.begin(), early_.end());
    early_.clear();
    return;
  }
  std::vector<DecodedInput> decoded;
  for (;;) {
    takeSignalFlags(events);
    if (notes_) notes_->takeInto(events);
    decoder_.expire(now(), decoded);
    deliver(decoded, events);
    if (!events.empty()) {
      // Keys typed meanwhile come along at once: a stream of notes that
      // always finds some waiting must not keep the keyboard unread.
      if (pollInput(Nanos{0})) {
        takeInput(decoded);
        deliver(decoded, events);
      }
      return;
    }
    const Nanos t = now();
    Nanos until = wakeAt;
    if (const std::optional<Nanos> held = decoder_.heldUntil()) until = std::min(until, *held);
    const std::optional<Nanos> timeout = until == kForever ? std::nullopt : std::optional<Nanos>(until - t);
    if (pollInput(timeout)) {
      takeInput(decoded);
      deliver(decoded, events);
    }
    if (!events.empty() || now() >= wakeAt) return;
  }
}

void TerminalBackend::listenForNotes(NoteInbox& inbox) {
  notes_ = &inbox;
  inbox.setDoorbell(wake);
}

std::optional<ErrorKind> TerminalBackend::runCommand(const std::string& line) {
  const KeyboardSignalsIgnored keyboardSignals;
  restoreTerminal(TypedAhead::Kept);
  // Ctrl-Z in the command stops the program with it, as under system(3).
  setDisposition(SIGTSTP, SIG_DFL);
  const std::optional<ErrorKind> error = runCommandLine(line);
  setDisposition(SIGTSTP, onFlagSignal);
  side.continued = 0;
  side.suspendAsked = 0;
  retakeTerminal();
  return error;
}

}  // namespace tunedeck
