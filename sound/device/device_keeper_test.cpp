#include "sound/device/device_keeper.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// An audio stack whose calls the test holds up and lets go, and which
// records what was called.
struct HeldStack {
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool holdStart = false;
    bool holdOpen = false;
    bool holdClose = false;
    std::vector<SDL_AudioDeviceID> closed;
    int stops = 0;
    SDL_AudioDeviceID nextDevice = 1;

    void waitWhile(bool State::*held) {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return !(this->*held); });
    }
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  AudioStackCalls calls() const {
    AudioStackCalls c;
    c.start = [s = state] {
      s->waitWhile(&State::holdStart);
      return std::string();
    };
    c.driverName = [] { return std::string("held"); };
    c.open = [s = state](const SDL_AudioSpec& wanted) {
      s->waitWhile(&State::holdOpen);
      const std::lock_guard lock(s->mutex);
      return OpenedDevice{s->nextDevice++, wanted.freq, wanted.samples, {}};
    };
    c.resume = [](SDL_AudioDeviceID) {};
    c.close = [s = state](SDL_AudioDeviceID device) {
      s->waitWhile(&State::holdClose);
      const std::lock_guard lock(s->mutex);
      s->closed.push_back(device);
      s->released.notify_all();
    };
    c.stop = [s = state] {
      const std::lock_guard lock(s->mutex);
      ++s->stops;
    };
    return c;
  }

  void hold(bool State::*call) {
    const std::lock_guard lock(state->mutex);
    (*state).*call = true;
  }
  void release(bool State::*call) {
    {
      const std::lock_guard lock(state->mutex);
      (*state).*call = false;
    }
    state->released.notify_all();
  }
  std::vector<SDL_AudioDeviceID> closed() const {
    const std::lock_guard lock(state->mutex);
    return state->closed;
  }
  // SDL gives a closed device's number to the next device it opens.
  void reuseNumber(SDL_AudioDeviceID device) {
    const std::lock_guard lock(state->mutex);
    state->nextDevice = device;
  }
  void waitForCloses(std::size_t count) const {
    std::unique_lock lock(state->mutex);
    state->released.wait(lock, [&] { return state->closed.size() >= count; });
  }
  int stops() const {
    const std::lock_guard lock(state->mutex);
    return state->stops;
  }
};

void noFeed(void*, Uint8*, int) {}

DeviceKeeper::Opening openDevice(DeviceKeeper& keeper, std::shared_ptr<void> keepAlive = {}) {
  return keeper.open({48000, 256}, &noFeed, nullptr, std::move(keepAlive));
}

// Waits for everything queued before to have run, without a bound.
void settle(DeviceKeeper& keeper) {
  const DeviceKeeper::Opening marker = openDevice(keeper);
  marker.answer.wait();
}

TEST(DeviceKeeper, OpensInTheFormatAskedFor) {
  HeldStack stack;
  DeviceKeeper keeper(stack.calls());
  EXPECT_EQ(keeper.start().driver, "held");
  const DeviceKeeper::Opening opening = keeper.open({44100, 512}, &noFeed, nullptr, {});
  ASSERT_TRUE(keeper.waitFor(opening, kDeviceAnswerBound));
  const OpenedDevice device = opening.answer.get();
  EXPECT_EQ(device.id, 1u);
  EXPECT_EQ(device.sampleRate, 44100);
  EXPECT_EQ(device.bufferSamples, 512);
  EXPECT_FALSE(keeper.stuck());
}

// The audio stack runs, and starts its own threads, with the signals sent
// from outside blocked, so they reach the program's own thread; a crash
// still reaches its handler.
TEST(DeviceKeeper, ItsThreadTakesNoSignalSentFromOutside) {
  sigset_t mask;
  sigemptyset(&mask);
  AudioStackCalls calls = HeldStack().calls();
  calls.start = [&mask] {
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return std::string();
  };
  DeviceKeeper keeper(calls);
  ASSERT_TRUE(keeper.start().failure.empty());
  for (const int sent : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1, SIGALRM}) {
    EXPECT_TRUE(sigismember(&mask, sent)) << sent;
  }
  for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) EXPECT_FALSE(sigismember(&mask, crash)) << crash;
}

// Each of the keeper's threads is prepared (raised to the audio priority)
// before its first call, so what the audio stack starts from it inherits that.
TEST(DeviceKeeper, EveryCallRunsOnAPreparedThread) {
  static thread_local bool prepared = false;
  auto unprepared = std::make_shared<std::atomic<int>>(0);
  auto starts = std::make_shared<std::atomic<int>>(0);
  HeldStack stack;
  AudioStackCalls calls = stack.calls();
  calls.threadStarts = [starts] {
    prepared = true;
    ++*starts;
  };
  const auto check = [unprepared] {
    if (!prepared) ++*unprepared;
  };
  calls.start = [check] {
    check();
    return std::string();
  };
  calls.close = [check, close = calls.close](SDL_AudioDeviceID device) {
    check();
    close(device);
  };
  {
    DeviceKeeper keeper(calls);
    ASSERT_TRUE(keeper.start().failure.empty());
    const DeviceKeeper::Opening opening = openDevice(keeper);
    ASSERT_TRUE(keeper.waitFor(opening, kDeviceAnswerBound));
    keeper.close(opening.answer.get().id);
  }
  EXPECT_EQ(stack.closed(), std::vector<SDL_AudioDeviceID>{1});
  EXPECT_EQ(*starts, 2) << "the opening thread and the closing one";
  EXPECT_EQ(*unprepared, 0);
}

// A start that does not answer is given up within the bound, with the reason.
TEST(DeviceKeeper, StartThatStallsIsGivenUp) {
  HeldStack stack;
  stack.hold(&HeldStack::State::holdStart);
  DeviceKeeper keeper(stack.calls());
  const DeviceKeeper::Started started = keeper.start();
  EXPECT_EQ(started.failure, kDeviceDidNotAnswer);
  EXPECT_TRUE(keeper.stuck());
  stack.release(&HeldStack::State::holdStart);
  settle(keeper);
  EXPECT_FALSE(keeper.stuck()) << "the answer came";
}

// An opening that stalls is waited for no longer than asked; it can still be
// taken up when it answers.
TEST(DeviceKeeper, OpeningThatStallsCanBeTakenUpLater) {
  HeldStack stack;
  DeviceKeeper keeper(stack.calls());
  stack.hold(&HeldStack::State::holdOpen);
  const DeviceKeeper::Opening opening = openDevice(keeper);
  EXPECT_FALSE(keeper.waitFor(opening, milliseconds(20)));
  EXPECT_TRUE(keeper.stuck());
  EXPECT_FALSE(keeper.waitFor(opening, Nanos(0)));
  stack.release(&HeldStack::State::holdOpen);
  ASSERT_TRUE(keeper.waitFor(opening, kDeviceAnswerBound));
  EXPECT_EQ(opening.answer.get().id, 1u);
  EXPECT_FALSE(keeper.stuck());
}

// What the device's callback uses lives until that device has closed, even
// when its close is held up; neither the caller nor the next opening waits
// for the close, and a new device given the same number keeps its own feed.
TEST(DeviceKeeper, CloseIsNotWaitedForAndKeepsTheFeedUntilDone) {
  HeldStack stack;
  auto feed = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = feed;
  auto nextFeed = std::make_shared<int>(0);
  const std::weak_ptr<int> nextWatched = nextFeed;
  SDL_AudioDeviceID first = 0;
  {
    DeviceKeeper keeper(stack.calls());
    const DeviceKeeper::Opening opening = openDevice(keeper, std::move(feed));
    ASSERT_TRUE(keeper.waitFor(opening, kDeviceAnswerBound));
    first = opening.answer.get().id;
    stack.hold(&HeldStack::State::holdClose);
    keeper.close(first);  // returns at once
    stack.reuseNumber(first);
    const DeviceKeeper::Opening next = openDevice(keeper, std::move(nextFeed));
    ASSERT_TRUE(keeper.waitFor(next, kDeviceAnswerBound)) << "the opening waited for the held close";
    EXPECT_EQ(next.answer.get().id, first);
    EXPECT_FALSE(watched.expired()) << "the closing device's feed went before its close";
    stack.release(&HeldStack::State::holdClose);
    keeper.close(first);
  }  // the keeper's end waits for its closes
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(nextWatched.expired());
  EXPECT_EQ(stack.closed(), (std::vector<SDL_AudioDeviceID>{first, first}));
}

// The audio stack is stopped only after every close queued before the end.
TEST(DeviceKeeper, EndWaitsForTheClosesBeforeStopping) {
  HeldStack stack;
  std::thread releaser;
  {
    DeviceKeeper keeper(stack.calls());
    ASSERT_TRUE(keeper.start().failure.empty());
    const DeviceKeeper::Opening opening = openDevice(keeper);
    ASSERT_TRUE(keeper.waitFor(opening, kDeviceAnswerBound));
    stack.hold(&HeldStack::State::holdClose);
    keeper.close(opening.answer.get().id);
    releaser = std::thread([&stack] {
      std::this_thread::sleep_for(milliseconds(20));
      EXPECT_EQ(stack.stops(), 0) << "stopped while a close ran";
      stack.release(&HeldStack::State::holdClose);
    });
  }
  releaser.join();
  EXPECT_EQ(stack.closed(), std::vector<SDL_AudioDeviceID>{1});
  EXPECT_EQ(stack.stops(), 1);
}

// An opening nobody waits for any more is closed once it answers.
TEST(DeviceKeeper, LateOpeningIsClosedWhenNobodyWantsIt) {
  HeldStack stack;
  DeviceKeeper keeper(stack.calls());
  stack.hold(&HeldStack::State::holdOpen);
  const DeviceKeeper::Opening unwanted = openDevice(keeper);
  EXPECT_FALSE(keeper.waitFor(unwanted, Nanos(0)));
  keeper.closeWhenOpened(unwanted);
  stack.release(&HeldStack::State::holdOpen);
  stack.waitForCloses(1);  // on the closing thread, after the opening answered
  EXPECT_EQ(stack.closed(), std::vector<SDL_AudioDeviceID>{1});
}

// The keeper's end stops the audio stack when it answers; a stuck stack is
// not waited for and not touched again when it answers late.
TEST(DeviceKeeper, EndStopsTheStackOnlyWhenItAnswers) {
  HeldStack answering;
  {
    DeviceKeeper keeper(answering.calls());
    ASSERT_TRUE(keeper.start().failure.empty());
  }
  EXPECT_EQ(answering.stops(), 1);

  HeldStack stuck;
  stuck.hold(&HeldStack::State::holdOpen);
  {
    DeviceKeeper keeper(stuck.calls());
    ASSERT_TRUE(keeper.start().failure.empty());
    EXPECT_FALSE(keeper.waitFor(openDevice(keeper), Nanos(0)));
  }  // returns with the open still held
  std::weak_ptr<HeldStack::State> state = stuck.state;
  stuck.release(&HeldStack::State::holdOpen);
  // The left thread holds the calls, and with them the state, until it has
  // run its last job.
  while (state.use_count() > 1) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(stuck.stops(), 0);
}

}  // namespace
}  // namespace tunedeck
