#include "sound/device/serial_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace tunedeck {
namespace {

// Jobs run one at a time in the order posted, on one thread that is not the
// poster's, between the thread's own start and end; a job held up holds the
// ones after it, and a wait for them gives up at its bound.
TEST(SerialWorker, RunsItsJobsInOrderOnOneThread) {
  std::vector<int> ran;
  std::thread::id started;
  std::thread::id ended;
  std::vector<std::thread::id> ranOn;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    SerialWorker worker([&] { started = std::this_thread::get_id(); }, [&] { ended = std::this_thread::get_id(); });
    const std::uint64_t first = worker.post([&] {
      released.wait();
      ran.push_back(1);
      ranOn.push_back(std::this_thread::get_id());
    });
    const std::uint64_t second = worker.post([&] {
      ran.push_back(2);
      ranOn.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_FALSE(worker.waitFor(second, std::chrono::milliseconds(20)));
    EXPECT_EQ(worker.done(), 0u);
    release.set_value();
    EXPECT_TRUE(worker.waitFor(second, std::chrono::seconds(10)));
    worker.post([&] { ran.push_back(3); });
    worker.waitUntilIdle();
    EXPECT_EQ(worker.done(), 3u);
  }  // waits for the thread
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(ranOn.size(), 2u);
  EXPECT_EQ(ranOn[0], started);
  EXPECT_EQ(ranOn[1], started);
  EXPECT_EQ(ended, started);
  EXPECT_NE(started, std::this_thread::get_id());
}

}  // namespace
}  // namespace tunedeck
