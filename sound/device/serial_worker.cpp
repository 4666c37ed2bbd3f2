/*
 * Runs posted jobs on a single thread, with the queue and two counters in a state that worker and
 * thread share. Posting raises one counter and the thread raises the other after each job, so a
 * wait compares the finished count with a job's number or with the posted count. Ending lets the
 * queue empty first.
 */
#include "sound/device/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/ending_signals.h"

namespace tunedeck {

// Shared with the thread, which may outlive the worker.
struct SerialWorker::State {
  mutable std::mutex mutex;
  std::condition_variable wake;         // a job queued, or the end
  mutable std::condition_variable ran;  // a job done
  std::deque<std::function<void()>> jobs;
  std::uint64_t posted = 0;
  std::uint64_t done = 0;
  bool ending = false;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return ending || !jobs.empty(); });
      // Empty here means ending: jobs still queued when the end is asked for run before the loop
      // breaks.
      if (jobs.empty()) break;
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      // The job runs without the mutex, so posting and timed waits go on while it blocks.
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes before it counts as done
      lock.lock();
      ++done;
      ran.notify_all();
    }
  }
};

SerialWorker::SerialWorker(std::function<void()> starts, std::function<void()> ends)
    : state_(std::make_shared<State>()) {
  const SignalsBlockedForNewThreads blocked;
  // Captures its own share of the state and not `this`, which a detached thread may outlive.
  thread_ = std::thread([state = state_, starts = std::move(starts), ends = std::move(ends)] {
    if (starts) starts();
    state->run();
    if (ends) ends();
  });
}

SerialWorker::~SerialWorker() {
  if (thread_.joinable()) finish(true);
}

std::uint64_t SerialWorker::post(std::function<void()> job) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    number = ++state_->posted;
  }
  state_->wake.notify_all();
  return number;
}

bool SerialWorker::waitFor(std::uint64_t number, Nanos patience) const {
  std::unique_lock lock(state_->mutex);
  // Jobs finish in posting order, so a count of 3 means that jobs 1 to 3 have run.
  return state_->ran.wait_for(lock, patience, [&] { return state_->done >= number; });
}

void SerialWorker::waitUntilIdle() const {
  std::unique_lock lock(state_->mutex);
  state_->ran.wait(lock, [&] { return state_->done == state_->posted; });
}

std::uint64_t SerialWorker::done() const {
  const std::lock_guard lock(state_->mutex);
  return state_->done;
}

void SerialWorker::finish(bool wait) {
  {
    const std::lock_guard lock(state_->mutex);
    state_->ending = true;
  }
  state_->wake.notify_all();
  if (!thread_.joinable()) return;
  if (wait) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace tunedeck
