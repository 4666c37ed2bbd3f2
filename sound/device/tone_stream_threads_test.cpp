// The stream as the programs use it: one thread queues and stops tones while
// the device's thread fills buffers. Run under ThreadSanitizer (make tsan),
// it also shows any state the two share without the stream's lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "sound/device/tone_stream.h"
#include "sound/render/testing/wave_measures.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// Tones rise block by block through these pitches, a wide step apart, so
// the order they come out in can be read from the wave; the lowest period
// is shorter than the two quiet buffers that stand for a longer silence.
constexpr int kBlocks = 30;
constexpr int kTonesPerBlock = 6;
constexpr double kLowestPitch = 220;
constexpr double kPitchStep = 1.08;
// A whole period at a block's pitch is measured this close.
constexpr double kPeriodTolerance = 0.025;
// A block counts as heard after this many whole periods in a row at its pitch.
constexpr int kPeriodsToHear = 3;

int blockPitch(int block) { return static_cast<int>(std::lround(kLowestPitch * std::pow(kPitchStep, block))); }

// The block whose pitch has this period (in samples), or -1.
int blockOfPeriod(double period, int rate) {
  for (int block = 0; block < kBlocks; ++block) {
    const double due = static_cast<double>(rate) / blockPitch(block);
    if (std::abs(period - due) <= due * kPeriodTolerance) return block;
  }
  return -1;
}

struct StressCase {
  const char* name;
  int rate;
  int bufferSamples;
  // Every so many buffers the device stalls for 300 ms (0: never), as a
  // server that stops asking does.
  int stallEvery;
  unsigned seed;
};
// Each case runs this often, each time on other tones.
constexpr unsigned kRounds = 3;

// What the filling thread keeps of the device's samples: every loud buffer,
// and of a quiet stretch only its first two buffers.
struct Heard {
  std::vector<float> samples;
  bool allFinite = true;
  float peak = 0;
  int quietInARow = 0;

  void keep(const std::vector<float>& buffer) {
    bool loud = false;
    for (const float sample : buffer) {
      if (!std::isfinite(sample)) allFinite = false;
      peak = std::max(peak, std::abs(sample));
      loud = loud || isLoud(sample);
    }
    quietInARow = loud ? 0 : quietInARow + 1;
    if (quietInARow <= 2) samples.insert(samples.end(), buffer.begin(), buffer.end());
  }
};

// The blocks heard, in the order they were heard.
std::vector<int> blocksHeard(const std::vector<float>& samples, int rate) {
  const std::vector<double> up = risingCrossings(samples, 0, samples.size(), kToneLevel / 2);
  std::vector<int> heard;
  int current = -1;
  int inARow = 0;
  for (std::size_t i = 1; i < up.size(); ++i) {
    const int block = blockOfPeriod(up[i] - up[i - 1], rate);
    inARow = block >= 0 && block == current ? inARow + 1 : 1;
    current = block;
    if (block >= 0 && inARow == kPeriodsToHear) heard.push_back(block);
  }
  return heard;
}

// However the two threads interleave, the wave stays finite and at the
// tones' level, and the tones come out in the order they were queued.
TEST(ToneStreamThreads, QueueingAndStoppingWhileTheDeviceFillsKeepsTheTonesInOrder) {
  const StressCase cases[] = {
      {"Live48k", 48000, 256, 0, 1},
      {"Song44k", 44100, 2048, 0, 2},
      {"StallingDevice48k", 48000, 256, 150, 3},
  };
  for (const StressCase& c : cases) {
    for (unsigned round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      ToneStream stream(c.rate, c.bufferSamples);
      const Nanos bufferTime(std::int64_t{c.bufferSamples} * 1'000'000'000 / c.rate);
      // The device's clock, virtual: each buffer it asks for moves it on. The
      // device runs at most two buffers past the time the queueing thread
      // waits for, so the two go on side by side, as on the real clock.
      std::atomic<std::int64_t> deviceNow{0};
      std::atomic<std::int64_t> awaited{0};
      std::atomic<std::int64_t> lastEnd{0};
      std::atomic<bool> queueingDone{false};
      std::latch bothReady(2);

      std::thread queueing([&] {
        std::minstd_rand random(c.seed * 16 + round);
        bothReady.arrive_and_wait();
        // Waits (without spinning) until the device's clock reaches `time`.
        const auto waitForDevice = [&](Nanos time) {
          awaited = time.count();
          awaited.notify_all();
          for (std::int64_t seen = deviceNow.load(); seen < time.count(); seen = deviceNow.load()) {
            deviceNow.wait(seen);
          }
        };
        Nanos end{0};
        for (int i = 0; i < kBlocks * kTonesPerBlock; ++i) {
          // Mostly joined to the tone before, as a song's notes are, else
          // after a rest from about the device's now.
          const bool joined = end > Nanos(0) && random() % 4 != 0;
          const Nanos start = joined ? end : std::max(end, Nanos(deviceNow.load())) + milliseconds(random() % 30);
          const Nanos length = milliseconds(5 + random() % 40);
          // Handed over up to 60 ms ahead of its start, as the programs do,
          // and now and then a little after it (a busy machine).
          waitForDevice(start - milliseconds(60) + milliseconds(random() % 80));
          stream.schedule({blockPitch(i / kTonesPerBlock), start, start + length});
          end = start + length;
          if (random() % 7 == 0) {
            // A key stops the sound while it plays.
            const Nanos stop = start + milliseconds(random() % 40);
            waitForDevice(stop);
            stream.stopAt(stop);
            end = Nanos(0);
          }
          static_cast<void>(stream.idle());
          static_cast<void>(stream.missedStarts());
          lastEnd = std::max(lastEnd.load(), (start + length).count());
        }
        queueingDone = true;
        awaited = std::numeric_limits<std::int64_t>::max();
        awaited.notify_all();
      });

      Heard heard;
      std::vector<float> buffer(static_cast<std::size_t>(c.bufferSamples));
      // Bounded, and far beyond what the queued tones need: the device goes
      // on until everything queued has ended by its clock.
      const int mostBuffers = 20'000;
      int buffers = 0;
      bothReady.arrive_and_wait();
      for (Nanos now{0}; buffers < mostBuffers; ++buffers) {
        if (queueingDone && now > Nanos(lastEnd.load()) + milliseconds(500)) break;
        for (std::int64_t seen = awaited.load(); now.count() - 2 * bufferTime.count() > seen; seen = awaited.load()) {
          awaited.wait(seen);
        }
        if (c.stallEvery > 0 && buffers % c.stallEvery == c.stallEvery - 1) now += milliseconds(300);
        stream.fill(buffer, now);
        heard.keep(buffer);
        now += bufferTime;
        deviceNow = now.count();
        deviceNow.notify_all();
      }
      // Whatever the queueing thread still waits for has come.
      deviceNow = std::numeric_limits<std::int64_t>::max();
      deviceNow.notify_all();
      queueing.join();

      ASSERT_LT(buffers, mostBuffers) << c.name;
      EXPECT_TRUE(heard.allFinite) << c.name;
      EXPECT_LT(heard.peak, kToneLevel * 1.5f) << c.name;
      const std::vector<int> blocks = blocksHeard(heard.samples, c.rate);
      EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end())) << c.name << ": " << testing::PrintToString(blocks);
      // Most blocks sound long enough to be measured; some tones are cut short.
      std::vector<int> distinct = blocks;
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      EXPECT_GT(distinct.size(), static_cast<std::size_t>(kBlocks / 2))
          << c.name << ": " << testing::PrintToString(blocks);
      EXPECT_TRUE(stream.idle()) << c.name;
    }
  }
}

}  // namespace
}  // namespace tunedeck
