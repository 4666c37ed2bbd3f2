/*
 * Joins a fixed table of signals with the real-time range into a list built once, and masks
 * signals for a scope by saving the thread's old mask and restoring it.
 */
#include "base/ending_signals.h"

#include <pthread.h>
#include <signal.h>

#include <array>

namespace tunedeck {
namespace {

// clang-format off
constexpr std::array kFatalSignals{
    SIGTERM, SIGHUP,  SIGQUIT, SIGINT,    SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,  SIGILL,  SIGTRAP,  SIGSYS,
    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,     SIGPWR,  SIGSTKFLT};
// clang-format on

}  // namespace

const std::vector<int>& endingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> all(kFatalSignals.begin(), kFatalSignals.end());
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) all.push_back(signal);
    return all;
  }();
  return signals;
}

SignalsBlockedForNewThreads::SignalsBlockedForNewThreads() {
  sigset_t sentFromOutside;
  sigfillset(&sentFromOutside);
  // Taken out before the mask is applied, as the full set would otherwise hold back the crash
  // signals too.
  for (const int crash : kCrashSignals) sigdelset(&sentFromOutside, crash);
  pthread_sigmask(SIG_BLOCK, &sentFromOutside, &previous_);
}

SignalsBlockedForNewThreads::~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace tunedeck
