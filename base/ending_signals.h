#pragma once
// The signals that end a program by default, for the code that must put
// something right before it dies by one (give the terminal back, remove a
// half-written file); and the program's other threads kept from taking them.

#include <signal.h>

#include <array>
#include <vector>

namespace tunedeck {

// What a fault raises at the thread that made it: never blocked, so a crash
// in any thread still reaches its handler.
inline constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Every signal whose default action ends the process, the real-time ones
// included (their numbers are known only at run time). SIGPIPE and SIGXFSZ
// are not among them: the programs ignore them, so a write into a pipe whose
// reader left fails with EPIPE, and one beyond the file-size limit with EFBIG.
const std::vector<int>& endingSignals();

// Blocks the signals sent from outside on this thread while it lives; a
// thread started meanwhile inherits the mask. Such a signal then always
// reaches the program's own thread, and its handler never runs beside a
// frame being written. A crash inside another thread still reaches it.
class SignalsBlockedForNewThreads {
 public:
  SignalsBlockedForNewThreads();
  ~SignalsBlockedForNewThreads();
  SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
  SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace tunedeck
