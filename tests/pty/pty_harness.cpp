#include "tests/pty/pty_harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace tunedeck::pty {
namespace {

using Clock = std::chrono::steady_clock;

// The pictures a PC display shows for the codes that iconv maps to control
// characters: 1-31 and 127. Code 0 shows a blank.
// clang-format off
constexpr std::array<char32_t, 32> kLowPictures{
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
// clang-format on
constexpr char32_t kHousePicture = U'\u2302';
constexpr std::uint8_t kHouseCode = 127;

// Codes 32-126 and 128-255 as glibc's CP437 converter gives them.
std::array<char32_t, 256> buildCp437Table() {
  std::array<char32_t, 256> table{};
  for (std::size_t code = 0; code < kLowPictures.size(); ++code) table[code] = kLowPictures[code];
  table[kHouseCode] = kHousePicture;
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP437");
  for (int code = 32; code < 256; ++code) {
    if (code == kHouseCode) continue;
    char in = static_cast<char>(code);
    std::array<unsigned char, 4> out{};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out.data());
    std::size_t inLeft = 1;
    std::size_t outLeft = out.size();
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
      table[static_cast<std::size_t>(code)] = U'?';
      continue;
    }
    table[static_cast<std::size_t>(code)] =
        static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24));
  }
  iconv_close(converter);
  return table;
}

const std::array<char32_t, 256>& cp437Table() {
  static const std::array<char32_t, 256> table = buildCp437Table();
  return table;
}

const std::map<char32_t, std::uint8_t>& reverseCp437Table() {
  static const std::map<char32_t, std::uint8_t> reverse = [] {
    std::map<char32_t, std::uint8_t> map;
    // Later codes do not replace earlier ones: a blank stays code 32, not 0.
    for (int code = 255; code >= 0; --code)
      map[cp437Table()[static_cast<std::size_t>(code)]] = static_cast<std::uint8_t>(code);
    map[U' '] = ' ';
    return map;
  }();
  return reverse;
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Rgb toRgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// A config folder with no preferences in it, made once for the test run and
// removed at its end.
const std::string& emptyConfigFolder() {
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() / "tunedeck-config-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) return std::string("/nonexistent");
    return path;
  }();
  // Registered once the folder's name is made, so the removal runs before
  // the name is destroyed.
  static const pid_t maker = ::getpid();
  static const bool removedAtExit = std::atexit([] {
                                      if (::getpid() != maker) return;  // a forked copy leaves it to the test
                                      std::error_code ignored;
                                      std::filesystem::remove_all(folder, ignored);
                                    }) == 0;
  static_cast<void>(removedAtExit);
  return folder;
}

// The program and its folder, made before the fork.
struct ChildPlan {
  test_support::ExecPlan exec;
  std::string folder;
  bool background = false;
};

ChildPlan planChild(const LaunchOptions& options) {
  std::vector<std::string> words{options.program.string()};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  const char* home = std::getenv("HOME");
  std::map<std::string, std::string> environment{
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home != nullptr ? home : "/"},
      // The user's own preferences stay out of the tests: an empty config
      // folder of the test run's own (the sound and ALSA libraries may make
      // their folders in it). A test that wants a preferences file names a
      // folder of its own.
      {"XDG_CONFIG_HOME", emptyConfigFolder()},
      {"TERM", "xterm-256color"},
      {"COLORTERM", "truecolor"},
      {"LANG", "C.UTF-8"},
  };
  for (const auto& [name, value] : options.environment) environment[name] = value;
  return ChildPlan{test_support::ExecPlan(std::move(words), environment), options.workingFolder.string(),
                   options.background};
}

[[noreturn]] void runChild(const ChildPlan& plan) {
  // A program killed by SIGQUIT, SIGSEGV or SIGABRT leaves no core file in the test's folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // As a shell starts a foreground job: every signal with its default action,
  // whatever the test runner ignored (a background job ignores SIGINT and SIGQUIT).
  test_support::resetSignals();
  if (!plan.folder.empty() && chdir(plan.folder.c_str()) != 0) _exit(126);
  execve(plan.exec.program(), plan.exec.argv(), plan.exec.envp());
  constexpr std::string_view kFailed = "pty harness: cannot execute the program\r\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kFailed.data(), kFailed.size());
  _exit(127);
}

// What the session leader tells the test: one write each, so a report
// (shorter than PIPE_BUF) never arrives in pieces.
struct Report {
  char kind;  // 'P' the program's pid, 'S' stopped, 'C' continued, 'E' ended
  int value;  // the pid, or the wait status
};

void writeReport(int fd, Report report) {
  while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

bool readReport(int fd, Report& report, milliseconds timeout) {
  pollfd in{fd, POLLIN, 0};
  if (poll(&in, 1, static_cast<int>(timeout.count())) <= 0) return false;
  for (;;) {
    const ssize_t got = read(fd, &report, sizeof report);
    if (got < 0 && errno == EINTR) continue;
    return got == static_cast<ssize_t>(sizeof report);
  }
}

// The test's command to the session leader for a stopped program, as a
// shell's bg: the leader takes the terminal's foreground, then continues it.
constexpr char kContinueInBackground = 'b';

// As a shell's bg: the foreground to the leader's own group, then the job continued.
void continueInBackground(pid_t program) {
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal >= 0) {
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(terminal, getpgrp());
    close(terminal);
  }
  kill(-program, SIGCONT);
}

// The session leader, as an interactive shell: the terminal becomes its
// controlling terminal, the program gets a process group of its own in the
// foreground (so its Ctrl-Z stops it instead of being discarded, as it would
// be in an orphaned group), and every change of the program's state is
// reported. It takes the test's commands meanwhile.
[[noreturn]] void leadSession(int master, int slave, int reports, int commands, const ChildPlan& plan) {
  close(master);
  // Nothing of the test's other sessions stays open here: a terminal the test
  // closes must be closed for its program.
  const long openMax = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 3; fd < openMax; ++fd) {
    if (fd != slave && fd != reports && fd != commands) close(fd);
  }
  // The program's changes come as SIGCHLD through a descriptor, so that the
  // leader waits for them and for commands at once. Blocked before the fork,
  // so none is lost; the program starts with nothing blocked.
  sigset_t childChanged;
  sigemptyset(&childChanged);
  sigaddset(&childChanged, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childChanged, nullptr);
  const int changes = signalfd(-1, &childChanged, SFD_CLOEXEC);
  // The kernel tells a closed terminal to the session leader too: it stays to report the program's end.
  signal(SIGHUP, SIG_IGN);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  const pid_t program = fork();
  if (program == 0) {
    close(reports);
    close(commands);
    if (changes >= 0) close(changes);
    setpgid(0, 0);
    // In the background the foreground stays with the leader, as with a shell.
    if (!plan.background) {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    runChild(plan);
  }
  setpgid(program, program);
  // Only the program holds the terminal now: its end shows on the other side.
  close(slave);
  writeReport(reports, Report{'P', program});
  if (changes < 0) _exit(1);
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{changes, POLLIN, 0}, pollfd{commands, POLLIN, 0}};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (fds[1].revents != 0) {
      char command = 0;
      if (read(commands, &command, 1) == 1) {
        if (command == kContinueInBackground) continueInBackground(program);
      } else {
        commands = -1;  // the test has gone; poll passes over it
      }
    }
    if (fds[0].revents == 0) continue;
    signalfd_siginfo info{};
    [[maybe_unused]] const ssize_t taken = read(changes, &info, sizeof info);
    for (;;) {
      int status = 0;
      const pid_t changed = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
      if (changed < 0 && errno == EINTR) continue;
      if (changed < 0) _exit(1);
      if (changed == 0) break;
      const char kind = WIFSTOPPED(status) ? 'S' : WIFCONTINUED(status) ? 'C' : 'E';
      writeReport(reports, Report{kind, status});
      if (kind == 'E') _exit(0);
    }
  }
}

}  // namespace

// libvterm's callbacks, which keep the harness's view of the terminal modes.
struct EmulatorCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) session->alternateScreen_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursorVisible_ = value->boolean != 0;
    return 1;
  }
  // The terminal's answers to the program's queries go back as input, as a
  // real terminal sends them.
  static void reply(const char* bytes, std::size_t length, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (session->answerQueries_) session->send(std::string_view(bytes, length));
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks{nullptr, nullptr, nullptr, &EmulatorCallbacks::setTermProp,
                                            nullptr, nullptr, nullptr, nullptr};
}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return cp437Table()[code]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t glyph) {
  const auto& reverse = reverseCp437Table();
  const auto found = reverse.find(glyph);
  if (found == reverse.end()) return std::nullopt;
  return found->second;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtySession::PtySession(const LaunchOptions& options)
    : rows_(options.rows), columns_(options.columns), answerQueries_(options.answerQueries) {
  const ChildPlan plan = planChild(options);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  tcgetattr(slave, &originalModes_);
  int pipeEnds[2];
  int commandEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    close(slave);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  if (pipe2(commandEnds, O_CLOEXEC) != 0) {
    close(slave);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  leader_ = fork();
  if (leader_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (leader_ == 0) {
    close(pipeEnds[0]);
    close(commandEnds[1]);
    leadSession(master_, slave, pipeEnds[1], commandEnds[0], plan);
  }
  close(slave);
  close(pipeEnds[1]);
  close(commandEnds[0]);
  reports_ = pipeEnds[0];
  commands_ = commandEnds[1];
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  Report started{};
  if (!readReport(reports_, started, milliseconds(5'000)) || started.kind != 'P') {
    throw std::runtime_error("pty harness: the session did not start");
  }
  pid_ = started.value;

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &EmulatorCallbacks::reply, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (running() && pid_ > 0) {
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
  }
  if (leader_ > 0) waitpid(leader_, nullptr, 0);
  if (reports_ >= 0) close(reports_);
  if (commands_ >= 0) close(commands_);
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out{master_, POLLOUT, 0};
        poll(&out, 1, 100);
        continue;
      }
      return;  // the program has gone: nothing reads the keys any more
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::size_t PtySession::offer(std::string_view bytes) {
  for (;;) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno != EINTR) return 0;
  }
}

void PtySession::sendSignal(int signal) {
  if (running()) kill(pid_, signal);
}

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtySession::continueProgram(milliseconds timeout) {
  if (!running()) return false;
  kill(-pid_, SIGCONT);
  // Its first output may come before the leader's report that it runs.
  return waitUntil([this] { return !stopped_ || !running(); }, timeout) && running();
}

bool PtySession::continueInBackground() {
  if (!running() || !stopped_) return false;
  const char command = kContinueInBackground;
  return write(commands_, &command, 1) == 1;
}

bool PtySession::waitForStopAfter(int stops, milliseconds timeout) {
  return waitUntil([this, stops] { return stops_ > stops || !running(); }, timeout) && running();
}

void PtySession::writeToTerminal(std::string_view bytes) {
  const int terminal = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  while (!bytes.empty()) {
    const ssize_t written = write(terminal, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  close(terminal);
}

void PtySession::setModes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

void PtySession::hangUp() {
  showOutput(true);
  if (master_ >= 0) close(master_);
  master_ = -1;
  outputEnded_ = true;
}

termios PtySession::currentModes() const {
  // On Linux the master side reads the modes of the terminal side.
  termios modes{};
  tcgetattr(master_, &modes);
  return modes;
}

void PtySession::readAvailable() {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(master_, buffer.data(), buffer.size());
    if (got > 0) {
      output_.append(buffer.data(), static_cast<std::size_t>(got));
      unshown_.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EIO: every holder of the terminal's other side has closed it.
    if (got == 0 || (got < 0 && errno != EAGAIN)) outputEnded_ = true;
    break;
  }
  showOutput(outputEnded_ || !running());
}

// A terminal with synchronized output shows a frame between its begin and end
// marks at once: the screen is never read half-way through a frame.
void PtySession::showOutput(bool everything) {
  constexpr std::string_view kFrameBegins = "\x1b[?2026h";
  constexpr std::string_view kFrameEnds = "\x1b[?2026l";
  std::size_t shown = unshown_.size();
  if (!everything) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t begins = unshown_.find(kFrameBegins, from);
      if (begins == std::string::npos) {
        // A begin mark cut by the read waits for the rest.
        shown = unshown_.size();
        for (std::size_t length = std::min(kFrameBegins.size() - 1, unshown_.size() - from); length > 0; --length) {
          if (kFrameBegins.starts_with(std::string_view(unshown_).substr(unshown_.size() - length))) {
            shown = unshown_.size() - length;
            break;
          }
        }
        break;
      }
      const std::size_t ends = unshown_.find(kFrameEnds, begins + kFrameBegins.size());
      if (ends == std::string::npos) {
        shown = begins;
        break;
      }
      from = ends + kFrameEnds.size();
    }
  }
  if (shown == 0) return;
  vterm_input_write(vterm_, unshown_.data(), shown);
  unshown_.erase(0, shown);
  vterm_screen_flush_damage(screen_);
}

void PtySession::takeReport() {
  Report report{};
  if (!readReport(reports_, report, milliseconds(0))) {
    // The leader has gone without a word: nothing more can be learnt.
    if (!status_) status_ = ExitStatus{};
    return;
  }
  if (report.kind == 'S') {
    stopped_ = true;
    ++stops_;
    stopSignal_ = WSTOPSIG(report.value);
  }
  if (report.kind == 'C') stopped_ = false;
  if (report.kind == 'E') {
    stopped_ = false;
    status_ = test_support::decodeWaitStatus(report.value);
    waitpid(leader_, nullptr, 0);
    leader_ = -1;
    readAvailable();  // what it wrote just before it ended
    showOutput(true);
  }
}

void PtySession::pump(milliseconds timeout) {
  std::array<pollfd, 2> fds{pollfd{outputEnded_ ? -1 : master_, POLLIN, 0},
                            pollfd{running() ? reports_ : -1, POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0) return;
  const int ready = poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  if (ready <= 0) return;
  if (fds[0].revents != 0) readAvailable();
  if (fds[1].revents != 0) takeReport();
}

bool PtySession::waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds(0)) return false;
    if (outputEnded_ && !running()) return condition();  // nothing can change any more
    pump(left);
  }
}

bool PtySession::waitForText(int row, int column, std::string_view text, milliseconds timeout) {
  return waitUntil([&] { return rowText(row, column).starts_with(text); }, timeout);
}

bool PtySession::waitForTextAnywhere(std::string_view text, milliseconds timeout) {
  return waitUntil(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (rowContains(row, text)) return true;
        }
        return false;
      },
      timeout);
}

bool PtySession::waitForOutput(std::string_view bytes, std::size_t from, milliseconds timeout) {
  return waitUntil([&] { return output_.size() > from && output_.find(bytes, from) != std::string::npos; }, timeout);
}

std::optional<ExitStatus> PtySession::waitForExit(milliseconds timeout) {
  waitUntil([this] { return !running(); }, timeout);
  return status_;
}

bool PtySession::waitForStop(milliseconds timeout) {
  return waitUntil([this] { return stopped_ || !running(); }, timeout) && stopped_;
}

TerminalCell PtySession::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  TerminalCell result;
  result.glyph = raw.chars[0] == 0 || raw.chars[0] == static_cast<std::uint32_t>(-1) ? U' ' : raw.chars[0];
  result.cp437 = unicodeToCp437(result.glyph);
  result.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&raw.fg);
  result.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  result.foreground = toRgb(screen_, raw.fg);
  result.background = toRgb(screen_, raw.bg);
  result.blink = raw.attrs.blink != 0;
  result.bold = raw.attrs.bold != 0;
  result.reverse = raw.attrs.reverse != 0;
  return result;
}

std::string PtySession::rowText(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) appendUtf8(text, cell(row, column).glyph);
  return text;
}

std::string PtySession::rowCodes(int row, int first, int last) const {
  std::string codes;
  for (int column = first; column <= last; ++column) {
    codes += static_cast<char>(cell(row, column).cp437.value_or('?'));
  }
  return codes;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    text += rowText(row, 1, columns_);
    text += '\n';
  }
  return text;
}

bool PtySession::rowContains(int row, std::string_view text) const {
  return rowText(row, 1, columns_).find(text) != std::string::npos;
}

std::filesystem::path builtProgram(std::string_view name) {
  // Test programs are built into <build>/tests, beside <build>/bin.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path() / "bin" / std::string(name);
}

}  // namespace tunedeck::pty
