#include "terminal/headless_backend.h"

#include <time.h>

#include <cerrno>
#include <chrono>

#include "terminal/command_runner.h"

namespace tunedeck {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

Nanos HeadlessBackend::now() { return steadyNow(); }

void HeadlessBackend::present(const Screen&, const Palette&, BlinkPhase) {}

void HeadlessBackend::waitForInput(Nanos wakeAt, Nanos, std::vector<InputEvent>& events) {
  if (wakeAt == kForever) {
    events.push_back({InputEvent::Kind::Key, "\r", ""});
    return;
  }
  // steady_clock is CLOCK_MONOTONIC on Linux: sleep to the absolute time, so
  // a sleep cut short by a signal that is handled goes on to the same end.
  const std::int64_t at = wakeAt.count();
  const timespec until{static_cast<time_t>(at / kNanosPerSecond), static_cast<long>(at % kNanosPerSecond)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

std::optional<ErrorKind> HeadlessBackend::runCommand(const std::string& line) { return runCommandLine(line); }

}  // namespace tunedeck
