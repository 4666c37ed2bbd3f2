#include "sound/tone_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tones/tone_generator.h"
#include "tones/testing/recording_audio_output.h"
#include "sound/testing/wave_measures.h"

namespace tunedeck {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A sound device on virtual time: asks for a buffer every `bufferSamples`
// samples of its own pace (`pace` 1.001 runs 0.1% slow against the clock).
class VirtualDevice {
 public:
  // A device with `burst` 2 asks for two buffers at once, every two buffers' time.
  VirtualDevice(ToneStream& stream, int rate, int bufferSamples, Nanos firstCall, double pace = 1.0, int burst = 1)
      : stream_(stream), rate_(rate), buffer_(bufferSamples), firstCall_(firstCall), pace_(pace), burst_(burst) {}

  Nanos nextCall() const {
    const double sinceFirst = static_cast<double>(calls_ / burst_ * burst_) * buffer_ * 1e9 / rate_ * pace_;
    return firstCall_ + stalled_ + Nanos(std::llround(sinceFirst));
  }
  void runUntil(Nanos time) {
    while (nextCall() <= time) {
      const Nanos at = nextCall();
      const std::size_t from = samples.size();
      samples.resize(from + static_cast<std::size_t>(buffer_));
      stream_.fill(std::span(samples).subspan(from), at);
      callTimes.push_back(at);
      ++calls_;
    }
  }
  void stall(Nanos length) { stalled_ += length; }

  // The time of the callback that handed over the sample.
  Nanos handedAt(std::size_t sample) const { return callTimes[sample / static_cast<std::size_t>(buffer_)]; }

  std::vector<float> samples;
  std::vector<Nanos> callTimes;

 private:
  ToneStream& stream_;
  int rate_;
  int buffer_;
  Nanos firstCall_;
  double pace_;
  int burst_;
  long calls_ = 0;
  Nanos stalled_{0};
};

// A console backend whose waits run the device meanwhile, and that wakes
// the program up a little late, by each of `oversleeps` in turn.
class DeviceClockBackend : public ConsoleBackend {
 public:
  DeviceClockBackend(VirtualDevice& device, Nanos start, std::vector<Nanos> oversleeps)
      : device_(device), now_(start), oversleeps_(std::move(oversleeps)) {}
  Nanos now() override { return now_; }
  void present(const Screen&, const Palette&, BlinkPhase) override {}
  void waitForInput(Nanos wakeAt, Nanos, std::vector<InputEvent>&) override {
    if (wakeAt <= now_) return;
    now_ = wakeAt + oversleeps_[next_++ % oversleeps_.size()];
    device_.runUntil(now_);
  }
  std::optional<ErrorKind> runCommand(const std::string&) override { return std::nullopt; }

 private:
  VirtualDevice& device_;
  Nanos now_;
  std::vector<Nanos> oversleeps_;
  std::size_t next_ = 0;
};

// Hands every tone to both outputs.
class TeeOutput : public AudioOutput {
 public:
  TeeOutput(AudioOutput& a, AudioOutput& b) : a_(a), b_(b) {}
  void schedule(const ScheduledTone& tone) override {
    a_.schedule(tone);
    b_.schedule(tone);
  }
  void stopAt(Nanos time) override {
    a_.stopAt(time);
    b_.stopAt(time);
  }

 private:
  AudioOutput& a_;
  AudioOutput& b_;
};

struct SessionCase {
  const char* name;
  int rate;
  int bufferSamples;
  std::vector<Nanos> oversleeps;
  int burst = 1;
};

// The program runs on the device's clock and wakes up late from its tone
// waits, by up to the join grace: still every tone sounds from its start,
// and an even device is handed exactly what an offline render of the whole
// timeline gives.
TEST(ToneStream, SoundsTheTimelineAsQueuedThoughThePlayerWakesLate) {
  const SessionCase cases[] = {
      {"OnTime48k", 48000, 256, {Nanos(0)}},
      {"LateWithinTheGrace48k", 48000, 256, {Nanos(0), microseconds(1000), microseconds(2500), kToneJoinGrace}},
      {"LateWithinTheGrace44k", 44100, 512, {kToneJoinGrace, microseconds(300), microseconds(3900)}},
      {"SometimesTooLateToJoin", 48000, 256, {microseconds(500), milliseconds(9), Nanos(0), milliseconds(30)}},
      {"DeviceAsksInBursts", 48000, 256, {Nanos(0), microseconds(2000), kToneJoinGrace}, 3},
  };
  for (const SessionCase& c : cases) {
    const Nanos start = milliseconds(5000);
    ToneStream stream(c.rate, c.bufferSamples);
    // The device has run a while, so the stream has found its pace.
    VirtualDevice device(stream, c.rate, c.bufferSamples, start - milliseconds(2000), 1.0, c.burst);
    DeviceClockBackend backend(device, start, c.oversleeps);
    Console console(backend);
    RecordingAudioOutput timeline;
    TeeOutput both(stream, timeline);
    ToneGenerator tones(console, both);

    tones.playMusic("T200 O3 C8 E8 G8 MB C16 D16 E16 MF");
    for (int i = 0; i < 40; ++i) alreadyReported(tones.sound(i % 3 ? 440 + 37 * i : 0, 0.5 + (i % 5) * 0.37));
    alreadyReported(tones.sound(880, 30));
    console.waitUntil(console.now() + milliseconds(200), WakeOn::Deadline);
    alreadyReported(tones.sound(0, 0));  // stops the long tone mid-way
    alreadyReported(tones.sound(1000, 2));
    console.waitUntil(console.now() + milliseconds(300), WakeOn::Deadline);

    EXPECT_EQ(stream.missedStarts(), 0u) << c.name;
    if (c.burst == 1) {
      // An even device needs no following: what it was handed is exactly an
      // offline render of the whole timeline.
      ASSERT_GT(device.samples.size(), static_cast<std::size_t>(c.rate));
      const std::vector<float> expected = renderTimeline(timeline.tones(), device.callTimes.front() - stream.lag(),
                                                         device.samples.size(), c.rate);
      EXPECT_EQ(device.samples, expected) << c.name;
    }
  }
}

// A key's tone starts when it is queued; its first sample is handed to the
// device within the stream's lag, under 12 ms for a 256-sample buffer.
TEST(ToneStream, HandsATonesFirstSampleOverWithinItsLag) {
  const int rate = 48000;
  const int buffer = 256;
  Nanos longest{0};
  Nanos shortest = kForever;
  for (int i = 0; i < 60; ++i) {
    ToneStream stream(rate, buffer);
    VirtualDevice device(stream, rate, buffer, Nanos(0));
    const Nanos keyAt = milliseconds(100) + microseconds(97 * i);
    device.runUntil(keyAt);
    stream.schedule({440, keyAt, keyAt + milliseconds(100)});
    device.runUntil(keyAt + milliseconds(50));
    const auto first = std::find_if(device.samples.begin(), device.samples.end(), isLoud);
    ASSERT_NE(first, device.samples.end());
    const Nanos latency = device.handedAt(static_cast<std::size_t>(first - device.samples.begin())) - keyAt;
    longest = std::max(longest, latency);
    shortest = std::min(shortest, latency);
  }
  EXPECT_LT(ToneStream(rate, buffer).lag(), milliseconds(12));
  EXPECT_LE(longest, ToneStream(rate, buffer).lag() + microseconds(30));
  EXPECT_GE(shortest, ToneStream(rate, buffer).lag() - milliseconds(6));
}

struct PaceCase {
  const char* name;
  double pace;
  Nanos stall;
};

// A device whose crystal runs a little off the clock, or that stalls, still
// sounds each tone when the clock says, at its own pitch.
TEST(ToneStream, FollowsTheClockWhenTheDevicePaceDrifts) {
  const PaceCase cases[] = {
      {"Slow", 1.001, Nanos(0)},
      {"Fast", 0.999, Nanos(0)},
      {"Stalled", 1.0, milliseconds(300)},
  };
  const int rate = 48000;
  const int buffer = 256;
  for (const PaceCase& c : cases) {
    ToneStream stream(rate, buffer);
    VirtualDevice device(stream, rate, buffer, Nanos(0), c.pace);
    device.runUntil(milliseconds(10000));
    device.stall(c.stall);
    device.runUntil(milliseconds(10000) + c.stall);
    const Nanos toneAt = milliseconds(10500) + c.stall;
    device.runUntil(toneAt);
    stream.schedule({1000, toneAt, toneAt + milliseconds(200)});
    device.runUntil(toneAt + milliseconds(300));

    const std::size_t before = device.samples.size();
    const auto first = std::find_if(device.samples.begin(), device.samples.end(), isLoud);
    ASSERT_NE(first, device.samples.end()) << c.name;
    const auto index = static_cast<std::size_t>(first - device.samples.begin());
    const std::size_t inBuffer = index % static_cast<std::size_t>(buffer);
    const Nanos soundsAt = device.handedAt(index) - stream.lag() +
                           Nanos(static_cast<std::int64_t>(inBuffer) * 1'000'000'000 / rate);
    EXPECT_LT(std::abs((soundsAt - toneAt).count()), Nanos(milliseconds(1)).count()) << c.name;

    // The pitch: rising crossings 48 samples apart.
    const std::vector<double> up = risingCrossings(device.samples, index + 100, std::min(before, index + 9000));
    ASSERT_GT(up.size(), 100u) << c.name;
    EXPECT_NEAR((up.back() - up.front()) / static_cast<double>(up.size() - 1), 48.0, 0.001) << c.name;
  }
}

TEST(ToneStream, AStalledDeviceLosesTheOldestTonesFirst) {
  const int rate = 48000;
  ToneStream stream(rate, 256);
  VirtualDevice device(stream, rate, 256, Nanos(0));
  device.runUntil(milliseconds(10));
  // Far more tones than the stream keeps, queued while the device hangs.
  const Nanos step = milliseconds(10);
  for (int i = 0; i < 1000; ++i) stream.schedule({440, milliseconds(100) + step * i, milliseconds(100) + step * (i + 1)});
  device.stall(milliseconds(9950));
  device.runUntil(milliseconds(10100));
  // The last tones, queued last, are kept and sound.
  const auto loud = std::count_if(device.samples.end() - 2400, device.samples.end(), isLoud);
  EXPECT_GT(loud, 2000);
}

}  // namespace
}  // namespace tunedeck
