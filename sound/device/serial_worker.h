#pragma once
// One thread that runs the jobs posted to it, one at a time, in order, for
// calls into an audio stack that may take as long as it likes. The program
// waits for a job only up to a bound of its own; a thread whose job never
// returns can be left behind at the end, so it never holds the exit. The
// thread, and every thread the audio stack starts from it, takes no signal
// sent to the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "base/clock.h"

namespace tunedeck {

class SerialWorker {
 public:
  // `starts` runs on the thread before its first job, `ends` after its last
  // (either may be empty).
  SerialWorker(std::function<void()> starts, std::function<void()> ends);
  // Waits for the queued jobs, unless finish() let the thread go before.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues the job; its number, counted from 1.
  std::uint64_t post(std::function<void()> job);
  // Waits until job `number` has run, up to `patience`; whether it has.
  bool waitFor(std::uint64_t number, Nanos patience) const;
  // Waits, however long, until every job posted so far has run.
  void waitUntilIdle() const;
  // How many jobs have run.
  std::uint64_t done() const;
  // The thread ends once its queued jobs have run: waited for, or with
  // `wait` false left to end alone, however late.
  void finish(bool wait);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tunedeck
