#pragma once
// kill -9 at an exact moment of a running program: a tracer process stops
// the program's main thread at each system call (ptrace) and sends SIGKILL
// on entry to (before it runs) or on exit from (after it ran) the first (or
// the nth) call of the chosen kind on a file of the given folder.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace tunedeck::faults {

// The steps by which a save reaches the disk.
enum class FileCall {
  WriteFile,   // write(2) and its kin on a file of the folder
  SyncFile,    // fsync or fdatasync of a file of the folder
  Rename,      // rename, renameat, renameat2
  SyncFolder,  // fsync of the folder itself
  Truncate,    // ftruncate of a file of the folder
};

enum class CallSide { Entry, Exit };

struct KillPoint {
  FileCall call;
  CallSide side;
  int occurrence = 1;  // which call of that kind, counted from 1
};
std::ostream& operator<<(std::ostream& out, const KillPoint& point);

class CallKiller {
 public:
  // Attaches to the running program's main thread; nullptr, with the reason
  // in `why`, where this system forbids tracing it.
  static std::unique_ptr<CallKiller> attach(pid_t program, const std::filesystem::path& folder, KillPoint point,
                                            std::string& why);
  // Ends the tracer if it still runs; the program then goes on untraced.
  ~CallKiller();
  CallKiller(const CallKiller&) = delete;
  CallKiller& operator=(const CallKiller&) = delete;

  // Waits for the tracer's verdict: true when it killed the program at the point.
  bool waitForKill(std::chrono::milliseconds timeout);

 private:
  CallKiller(pid_t tracer, int verdicts) : tracer_(tracer), verdicts_(verdicts) {}
  pid_t tracer_;
  int verdicts_;
};

}  // namespace tunedeck::faults
