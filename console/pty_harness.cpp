/*
 * Runs a program on a pseudo-terminal through two forks: the test forks a session leader, which
 * forks the program and watches it with waitpid. The leader writes the program's pid to a pipe,
 * then a letter and the raw wait status for each stop or end, and waitFor reads them in that
 * order. What the program draws comes separately, through the master side, and gathers in output_,
 * which only grows, so offsets into it stay valid.
 */
#include "console/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tunedeck {
namespace {

using Clock = std::chrono::steady_clock;

// Loops because write may take only part of the data. An interrupted call is tried again; another
// failure ends the loop without telling the caller.
void writeAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// The deadline covers the whole read, so each pass polls only for the time left: with 5000 ms
// allowed and 1200 ms gone, 3800 ms. A closed pipe makes read return 0, which counts as failure
// just as a timeout does.
bool readExactly(int fd, void* data, std::size_t size, Clock::time_point until) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    pollfd in{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The session leader: gives the program its own process group in the
// foreground, as a shell with job control does, and reports what happens.
[[noreturn]] void leadSession(int slave, int reports, const std::string& program, std::vector<char*>& argv,
                              std::vector<char*>& envp) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  // The slave becomes standard input, output and error before the fork, so the program inherits
  // all three.
  for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
  const pid_t child = ::fork();
  // Parent and child both call setpgid, so the group exists whichever runs first. Calling
  // tcsetpgrp from a background group raises SIGTTOU, which would stop the child, so it is ignored
  // for that call; the default comes back because an ignored signal stays ignored across execve.
  // Status 127 means that execve failed.
  if (child == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::close(reports);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(child, child);
  // The pid must go first: the constructor reads exactly one pid_t before waitFor expects a
  // letter.
  writeAll(reports, &child, sizeof child);
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    // WUNTRACED makes waitpid return for stops too, so the leader goes on watching after 'S' and
    // exits only after 'E'.
    const char report = WIFSTOPPED(status) ? 'S' : 'E';
    writeAll(reports, &report, 1);
    writeAll(reports, &status, sizeof status);
    if (report == 'E') ::_exit(0);
  }
}

}  // namespace

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtySession::PtySession(const std::string& program, const std::vector<std::string>& arguments, Options options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &original_);
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  reports_ = pipeEnds[0];

  // Everything the children need is prepared before fork.
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentStrings;
  for (char** entry = environ; *entry; ++entry) environmentStrings.emplace_back(*entry);
  environmentStrings.insert(environmentStrings.end(), options.environment.begin(), options.environment.end());
  // These pointers lead into the strings above, so both string vectors must be complete by now;
  // growing one later could move its strings and leave the pointers dangling. execve needs the
  // closing null in each list.
  std::vector<char*> argv;
  for (std::string& s : argumentStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& s : environmentStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  leader_ = ::fork();
  if (leader_ == 0) {
    ::close(master_);
    ::close(pipeEnds[0]);
    leadSession(slave_, pipeEnds[1], program, argv, envp);
  }
  ::close(pipeEnds[1]);
  // The parent has closed its own write end, so a leader that dies early gives end of file here
  // rather than a full five-second wait.
  if (!readExactly(reports_, &program_, sizeof program_, Clock::now() + std::chrono::seconds(5))) {
    throw std::runtime_error("the session did not start");
  }
}

PtySession::~PtySession() {
  if (!ended_ && program_ > 0) {
    ::kill(program_, SIGKILL);
    ::kill(program_, SIGCONT);
  }
  // Once the program is dead, the leader's own waitpid returns, it reports the end and exits, so
  // this wait finishes and leaves no zombie.
  if (leader_ > 0) ::waitpid(leader_, nullptr, 0);
  for (const int fd : {master_, slave_, reports_}) {
    if (fd >= 0) ::close(fd);
  }
}

// The match must begin at `from` or later: with 10, text found at 9 does not count.
bool PtySession::readUntil(std::string_view text, std::size_t from, std::chrono::milliseconds patience) {
  return readUntilShown(
      [&](const std::string& output) { return output.size() > from && output.find(text, from) != std::string::npos; },
      patience);
}

bool PtySession::readUntilShown(const std::function<bool(const std::string& output)>& shown,
                                std::chrono::milliseconds patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    // Tested before reading, so output already gathered can satisfy the condition at once.
    if (shown(output_)) return true;
    pollfd in{master_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) return false;
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(master_, buffer.data(), buffer.size());
    if (got <= 0) return false;
    output_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

// The quiet time starts afresh with each chunk: at 50 ms, chunks 30 ms apart are all gathered.
void PtySession::drainOutput(std::chrono::milliseconds quiet) {
  for (;;) {
    pollfd in{master_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(quiet.count())) <= 0) return;
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(master_, buffer.data(), buffer.size());
    if (got <= 0) return;
    output_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

void PtySession::type(std::string_view bytes) { writeAll(master_, bytes.data(), bytes.size()); }

// The signal goes to the program's process alone, not to its group.
void PtySession::sendSignal(int signal) { ::kill(program_, signal); }

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the foreground process group by SIGWINCH.
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Reports of the other kind are used up and dropped, so waiting for the end passes over an earlier
// stop. The end is the last report, so a wait for a stop gives up when it sees it.
std::optional<int> PtySession::waitFor(Report wanted, std::chrono::milliseconds patience) {
  const auto until = Clock::now() + patience;
  for (;;) {
    char report = 0;
    int status = 0;
    if (!readExactly(reports_, &report, 1, until) || !readExactly(reports_, &status, sizeof status, until)) {
      return std::nullopt;
    }
    if (report == static_cast<char>(Report::Ended)) ended_ = true;
    if (report == static_cast<char>(wanted)) {
      drainOutput(std::chrono::milliseconds(50));
      return status;
    }
    if (ended_) return std::nullopt;
  }
}

std::optional<int> PtySession::waitForStop(std::chrono::milliseconds patience) {
  return waitFor(Report::Stopped, patience);
}

std::optional<int> PtySession::waitForEnd(std::chrono::milliseconds patience) {
  return waitFor(Report::Ended, patience);
}

// The test keeps its slave descriptor open, so the modes can still be read after the program has
// ended.
termios PtySession::currentModes() const {
  termios modes{};
  ::tcgetattr(slave_, &modes);
  return modes;
}

}  // namespace tunedeck
