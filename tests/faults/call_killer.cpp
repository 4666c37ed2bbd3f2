/*
 * Forks a tracer process that follows a running program with ptrace and kills it at one chosen
 * system call. The tracer stops the program at each call's entry and exit, classifies the entries
 * by call number and descriptor path, and counts the matches up to the wanted one. It answers
 * through a pipe in one-byte verdicts: first whether it attached, later whether it killed the
 * program or saw it end. attach consumes the first byte and waitForKill the next, so that order
 * matters.
 */
#include "tests/faults/call_killer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tunedeck::faults {
namespace {

// What the tracer tells the test, one byte each.
constexpr char kAttached = 'A';
constexpr char kRefused = 'R';
constexpr char kKilled = 'K';
constexpr char kGone = 'G';  // the program ended before the point was reached

// The option sets bit 0x80 in the stop signal, which tells a system call stop from a real SIGTRAP
// meant for the program.
constexpr int kSyscallStop = SIGTRAP | 0x80;  // with PTRACE_O_TRACESYSGOOD

void tell(int verdicts, char verdict) {
  while (::write(verdicts, &verdict, 1) < 0 && errno == EINTR) {
  }
}

// Where the program's file descriptor points: a path, "/dev/pts/3", or for
// an unnamed temporary "<folder>/#1234 (deleted)".
std::string descriptorTarget(pid_t program, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(program) + "/fd/" + std::to_string(fd);
  std::array<char, 4096> target{};
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
  // readlink adds no terminating NUL, so the length bounds the string. A failed lookup gives an
  // empty string, which matches no folder.
  return length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string();
}

bool isWrite(std::uint64_t call) {
  return call == SYS_write || call == SYS_pwrite64 || call == SYS_writev || call == SYS_pwritev || call == SYS_pwritev2;
}

bool isRename(std::uint64_t call) {
#ifdef SYS_rename
  if (call == SYS_rename) return true;
#endif
  return call == SYS_renameat || call == SYS_renameat2;
}

std::optional<FileCall> classify(pid_t program, const __ptrace_syscall_info& info, const std::string& folder) {
  const std::uint64_t call = info.entry.nr;
  // Decided before the descriptor lookup: the first argument of these calls is a path or a
  // directory descriptor, not the file's own.
  if (isRename(call)) return FileCall::Rename;
  const bool sync = call == SYS_fsync || call == SYS_fdatasync;
  const bool truncate = call == SYS_ftruncate;
  if (!isWrite(call) && !sync && !truncate) return std::nullopt;
  const std::string target = descriptorTarget(program, info.entry.args[0]);
  if (sync && target == folder) return FileCall::SyncFolder;
  // The slash keeps out siblings: for "/tmp/a", "/tmp/a/x" passes and "/tmp/ab/x" does not.
  if (!target.starts_with(folder + "/")) return std::nullopt;
  if (truncate) return FileCall::Truncate;
  return sync ? FileCall::SyncFile : FileCall::WriteFile;
}

[[noreturn]] void killAndTell(pid_t program, int verdicts) {
  ::kill(program, SIGKILL);
  int status = 0;
  // Further stops may be reported before the death; the verdict goes out only once the program is
  // gone, so the test then finds the files as the kill left them.
  while (::waitpid(program, &status, __WALL) >= 0 && !WIFEXITED(status) && !WIFSIGNALED(status)) {
  }
  tell(verdicts, kKilled);
  ::_exit(0);
}

// The tracer's whole life: attach, then stop at every call until the point.
[[noreturn]] void trace(pid_t program, const std::string& folder, KillPoint point, int verdicts) {
  if (::ptrace(PTRACE_SEIZE, program, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
    tell(verdicts, kRefused);
    ::_exit(1);
  }
  // PTRACE_SEIZE leaves the program running, so it must be interrupted and waited for before
  // PTRACE_SYSCALL can resume it with call stops on.
  int status = 0;
  ::ptrace(PTRACE_INTERRUPT, program, nullptr, nullptr);
  ::waitpid(program, &status, __WALL);
  ::ptrace(PTRACE_SYSCALL, program, nullptr, nullptr);
  tell(verdicts, kAttached);
  bool pointEntered = false;
  int seen = 0;
  for (;;) {
    if (::waitpid(program, &status, __WALL) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    long deliver = 0;
    if (WSTOPSIG(status) == kSyscallStop) {
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, program, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        // The count grows only on a matching call. For the second WriteFile, a write makes it 1,
        // an fsync leaves it at 1, and the next write makes it 2 and matches.
        pointEntered = classify(program, info, folder) == point.call && ++seen == point.occurrence;
        if (pointEntered && point.side == CallSide::Entry) killAndTell(program, verdicts);
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        // An exit stop does not carry the call number, so the flag set at entry identifies the
        // call here.
        if (pointEntered && point.side == CallSide::Exit) killAndTell(program, verdicts);
        pointEntered = false;
      }
    } else if ((status >> 16) != PTRACE_EVENT_STOP) {
      deliver = WSTOPSIG(status);  // a signal for the program: pass it on
    }
    ::ptrace(PTRACE_SYSCALL, program, nullptr, reinterpret_cast<void*>(deliver));
  }
  tell(verdicts, kGone);
  ::_exit(0);
}

// Gives nothing on a timeout, a failed poll or a pipe closed without a byte.
std::optional<char> readVerdict(int verdicts, std::chrono::milliseconds timeout) {
  pollfd ready{verdicts, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  char verdict = 0;
  if (::read(verdicts, &verdict, 1) != 1) return std::nullopt;
  return verdict;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const KillPoint& point) {
  // Indexed by the enum's value, so the order must follow FileCall.
  constexpr std::array<const char*, 5> kCalls{"write to the file", "fsync of the file", "rename", "fsync of the folder",
                                              "ftruncate of the file"};
  out << (point.side == CallSide::Entry ? "before " : "after ");
  if (point.occurrence > 1) out << "call " << point.occurrence << " of ";
  return out << kCalls[static_cast<std::size_t>(point.call)];
}

std::unique_ptr<CallKiller> CallKiller::attach(pid_t program, const std::filesystem::path& folder, KillPoint point,
                                               std::string& why) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // The links in /proc show resolved paths; a folder named through a symlink would otherwise never
  // match.
  const std::string folderPath = std::filesystem::canonical(folder).string();
  const pid_t tracer = ::fork();
  if (tracer < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return nullptr;
  }
  if (tracer == 0) {
    ::close(ends[0]);
    trace(program, folderPath, point, ends[1]);
  }
  ::close(ends[1]);
  // Owned from here on, so the failure return below also ends and reaps the tracer and closes the
  // pipe.
  std::unique_ptr<CallKiller> killer(new CallKiller(tracer, ends[0]));
  if (readVerdict(ends[0], std::chrono::seconds(10)) != kAttached) {
    why = "this system does not let the test trace the program (ptrace)";
    return nullptr;
  }
  return killer;
}

CallKiller::~CallKiller() {
  // A tracer that ends lets its stopped program go on untraced.
  ::kill(tracer_, SIGKILL);
  ::waitpid(tracer_, nullptr, 0);
  ::close(verdicts_);
}

bool CallKiller::waitForKill(std::chrono::milliseconds timeout) { return readVerdict(verdicts_, timeout) == kKilled; }

}  // namespace tunedeck::faults
