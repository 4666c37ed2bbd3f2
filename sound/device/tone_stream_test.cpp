#include "sound/device/tone_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "music/tone_generator.h"
#include "music/testing/recording_audio_output.h"
#include "sound/render/testing/wave_measures.h"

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

  // A device that fills a server's queue first asks for `buffers` at once.
  void startWithBurst(int buffers) { startBurst_ = buffers; }

  Nanos nextCall() const {
    const long steady = std::max(0L, calls_ - std::max(0L, startBurst_ - 1));
    const double sinceFirst = static_cast<double>(steady / burst_ * burst_) * buffer_ * 1e9 / rate_ * pace_;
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
  long startBurst_ = 0;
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
  Nanos lead() const override { return a_.lead(); }
  void schedule(const ScheduledTone& tone) override {
    a_.schedule(tone);
    b_.schedule(tone);
  }
  void stopAt(Nanos time) override {
    a_.stopAt(time);
    b_.stopAt(time);
  }
  void useFor(ToneUse use) override {
    a_.useFor(use);
    b_.useFor(use);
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
  double pace = 1.0;
  int burst = 1;
};

// A run of joined tones is placed on the stream's own samples: however late
// the program wakes within the lead and the tone, however the device's pace differs from
// the clock or however it bunches its buffers, the device is handed exactly
// an offline render of the timeline, every tone at its own length and pitch.
TEST(ToneStream, HandsTheDeviceJoinedTonesExactlyAsAnOfflineRender) {
  const SessionCase cases[] = {
      {"OnTime48k", 48000, 256, {Nanos(0)}},
      // A call returns as the tone before its own ends, so a late wake-up
      // must leave the next call time within the shortest tone (27.5 ms).
      {"LateWithinTheLead48k", 48000, 256, {Nanos(0), milliseconds(4), milliseconds(13), milliseconds(20)}},
      {"LateWithinTheLead44k", 44100, 512, {milliseconds(35), microseconds(300), milliseconds(9)}},
      {"DeviceSlowAgainstTheClock", 48000, 256, {milliseconds(2)}, 1.001},
      {"DeviceFastAgainstTheClock", 48000, 256, {milliseconds(2)}, 0.999},
      {"DeviceAsksInBursts", 48000, 256, {Nanos(0), milliseconds(2), milliseconds(20)}, 1.0, 3},
  };
  for (const SessionCase& c : cases) {
    const Nanos start = milliseconds(5000);
    ToneStream stream(c.rate, c.bufferSamples);
    VirtualDevice device(stream, c.rate, c.bufferSamples, start, c.pace, c.burst);
    DeviceClockBackend backend(device, start, c.oversleeps);
    Console console(backend);
    RecordingAudioOutput timeline;
    TeeOutput both(stream, timeline);
    ToneGenerator tones(console, both);

    for (int i = 0; i < 40; ++i) alreadyReported(tones.sound(440 + 37 * i, 0.5 + (i % 5) * 0.37));
    tones.waitUntilSilent();
    console.waitUntil(console.now() + milliseconds(100), WakeOn::Deadline);

    EXPECT_EQ(stream.missedStarts(), 0u) << c.name;
    // Before the device's first buffer the run starts one buffer after
    // where that buffer reads.
    std::vector<ScheduledTone> onStream;
    const Nanos firstRead(24LL * 1'000'000'000 / c.rate + c.bufferSamples * 1'000'000'000LL / c.rate);
    for (const ScheduledTone& tone : timeline.tones()) {
      if (tone.frequency != 0)
        onStream.push_back({tone.frequency, tone.start - start + firstRead, tone.end - start + firstRead});
    }
    ASSERT_GT(device.samples.size(), static_cast<std::size_t>(c.rate));
    EXPECT_EQ(device.samples, renderTimeline(onStream, Nanos(0), device.samples.size(), c.rate)) << c.name;
  }
}

// A key's tone after silence is handed to the device in its very next buffer.
TEST(ToneStream, HandsATonesFirstSampleOverInTheNextBuffer) {
  const int rate = 48000;
  const int buffer = 256;
  const Nanos bufferTime(buffer * 1'000'000'000LL / rate);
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
    EXPECT_GT(latency, Nanos(0)) << i;
    EXPECT_LE(latency, bufferTime) << i;
  }
}

// A device opened for a tone handed over ahead of its start (a Foreground
// sound hands its tone over the lead before the earlier ones end) sounds it
// from its start on the clock, not from its first buffer, so the ticks that
// follow, each handed over the lead ahead, join it without a gap.
TEST(ToneStream, AToneHandedOverAheadOfItsStartSoundsFromItsStart) {
  const int rate = 48000;
  const int buffer = 256;
  const Nanos bufferTime(buffer * 1'000'000'000LL / rate);
  const Nanos tick = lengthUnitsToNanos(22);
  for (const Nanos ahead : {Nanos(0), Nanos(milliseconds(20)), Nanos(milliseconds(49))}) {
    ToneStream stream(rate, buffer);
    const Nanos handedAt = milliseconds(1000);
    const Nanos firstCall = handedAt + microseconds(300);
    const Nanos start = handedAt + ahead;
    VirtualDevice device(stream, rate, buffer, firstCall);
    constexpr int kTicks = 20;
    for (int i = 0; i < kTicks; ++i) {
      const Nanos toneStart = start + i * tick;
      device.runUntil(std::max(handedAt, toneStart - milliseconds(50)));
      stream.schedule({262, toneStart, toneStart + tick});
    }
    device.runUntil(start + (kTicks + 1) * tick);
    EXPECT_EQ(stream.missedStarts(), 0u) << ahead.count();
    const auto first = std::find_if(device.samples.begin(), device.samples.end(), isLoud);
    ASSERT_NE(first, device.samples.end());
    const auto firstIndex = static_cast<std::size_t>(first - device.samples.begin());
    const Nanos sounds = firstCall + Nanos(static_cast<std::int64_t>(firstIndex) * 1'000'000'000 / rate);
    EXPECT_GE(sounds, start) << ahead.count();
    EXPECT_LE(sounds, start + 2 * bufferTime) << ahead.count();
    // Unbroken: no run of quiet samples longer than one and a half periods.
    std::size_t quiet = 0;
    std::size_t longestQuiet = 0;
    const std::size_t held = static_cast<std::size_t>(kTicks * 2636.4) - 100;
    for (std::size_t i = firstIndex; i < firstIndex + held && i < device.samples.size(); ++i) {
      quiet = std::abs(device.samples[i]) < kToneLevel / 10 ? quiet + 1 : 0;
      longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LT(longestQuiet, static_cast<std::size_t>(1.5 * rate / 262)) << ahead.count();
  }
}

// A device that starts by asking for several buffers at once (PipeWire's
// pulse protocol does) leaves the loop's first view of its pace off by
// those buffers; the rests of a run that began then keep their lengths, as
// the loop settles, instead of absorbing its change of view.
TEST(ToneStream, RestsKeepTheirLengthsWhileTheLoopSettlesOnABurstingDevice) {
  const int rate = 48000;
  const int buffer = 256;
  const Nanos tick = lengthUnitsToNanos(22);
  ToneStream stream(rate, buffer);
  const Nanos start = milliseconds(1000);
  VirtualDevice device(stream, rate, buffer, start + microseconds(300));
  device.startWithBurst(4);
  constexpr int kTicks = 60;  // 3.3 s of a tick sounding and a tick silent
  for (int i = 0; i < kTicks; ++i) {
    const Nanos toneStart = start + i * tick;
    device.runUntil(std::max(start, toneStart - milliseconds(50)));
    stream.schedule({i % 2 == 0 ? 262 : 0, toneStart, toneStart + tick});
  }
  device.runUntil(start + (kTicks + 2) * tick);
  // The lengths of the quiet runs between the sounding ticks.
  std::vector<std::size_t> silences;
  std::size_t quiet = 0;
  bool sounded = false;
  for (const float sample : device.samples) {
    if (std::abs(sample) < kToneLevel / 10) {
      ++quiet;
      continue;
    }
    if (sounded && quiet > static_cast<std::size_t>(rate / 262)) silences.push_back(quiet);
    sounded = true;
    quiet = 0;
  }
  ASSERT_EQ(silences.size(), static_cast<std::size_t>(kTicks / 2 - 1));
  for (std::size_t i = 0; i < silences.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(silences[i]), 2637.4, rate / 1000.0) << "silence " << i;
  }
}

// Duration 0 cuts the sounding tone in the next buffer.
TEST(ToneStream, StopSilencesFromTheNextBuffer) {
  const int rate = 48000;
  ToneStream stream(rate, 256);
  VirtualDevice device(stream, rate, 256, Nanos(0));
  device.runUntil(milliseconds(100));
  stream.schedule({440, milliseconds(100), milliseconds(2000)});
  device.runUntil(milliseconds(300));
  stream.stopAt(milliseconds(300));
  const std::size_t stoppedAt = device.samples.size();
  device.runUntil(milliseconds(400));
  ASSERT_TRUE(
      std::any_of(device.samples.begin(), device.samples.begin() + static_cast<std::ptrdiff_t>(stoppedAt), isLoud));
  // What was handed before the stop is gone to the device; nothing after the next buffer sounds.
  EXPECT_TRUE(std::none_of(device.samples.begin() + static_cast<std::ptrdiff_t>(stoppedAt + 256), device.samples.end(),
                           isLoud));
  // The next tone after the stop sounds again.
  stream.schedule({523, milliseconds(400), milliseconds(500)});
  device.runUntil(milliseconds(450));
  EXPECT_TRUE(std::any_of(device.samples.end() - 2400, device.samples.end(), isLoud));
}

struct PaceCase {
  const char* name;
  double pace;
  Nanos stall;
};

// Where the device's pace drifts from the clock, or it stalls, tones keep
// their pitch; a tone after a rest inside a run is moved back onto the
// clock when the drift has grown beyond 10 ms.
TEST(ToneStream, KeepsEveryPitchAndFollowsTheClockAtRests) {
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
    device.runUntil(milliseconds(2000));
    // Twenty seconds of joined tones, 1000 Hz, each followed by a rest.
    const Nanos runStart = milliseconds(2000);
    std::vector<Nanos> toneStarts;
    for (int i = 0; i < 40; ++i) {
      const Nanos at = runStart + milliseconds(500) * i;
      toneStarts.push_back(at);
      stream.schedule({1000, at, at + milliseconds(400)});
      stream.schedule({0, at + milliseconds(400), at + milliseconds(500)});
      device.runUntil(at + milliseconds(250));
      if (i == 20) device.stall(c.stall);
    }
    device.runUntil(runStart + milliseconds(20'300) + c.stall);

    // Each tone as handed over: its first loud sample and its pitch.
    std::size_t from = 0;
    std::vector<Nanos> heardAt;
    for (int i = 0; i < 40; ++i) {
      // The stall cut tone 20 from its 250th millisecond to the 45th of tone 21.
      const bool cutByTheStall = c.stall > Nanos(0) && (i == 20 || i == 21);
      if (cutByTheStall && i == 21) {
        heardAt.push_back(Nanos(0));
        continue;
      }
      const auto first =
          std::find_if(device.samples.begin() + static_cast<std::ptrdiff_t>(from), device.samples.end(), isLoud);
      ASSERT_NE(first, device.samples.end()) << c.name << " tone " << i;
      const auto index = static_cast<std::size_t>(first - device.samples.begin());
      const std::vector<double> up = risingCrossings(device.samples, index + 100, index + 18000);
      // Past this tone: to the first 5 ms without a loud sample.
      from = index;
      for (std::size_t quiet = 0; from < device.samples.size() && quiet < 240; ++from) {
        quiet = isLoud(device.samples[from]) ? 0 : quiet + 1;
      }
      if (cutByTheStall) {
        heardAt.push_back(Nanos(0));
        continue;
      }
      ASSERT_GT(up.size(), 300u) << c.name << " tone " << i;
      EXPECT_NEAR(meanPitch(up, rate), 1000, 1000 * 0.001 / 48) << c.name << " tone " << i;
      const std::size_t inBuffer = index % static_cast<std::size_t>(buffer);
      heardAt.push_back(device.handedAt(index) +
                        Nanos(static_cast<std::int64_t>(static_cast<double>(inBuffer) * 1e9 / rate * c.pace)));
    }
    // Against the clock, from the first tone on: off by no more than the
    // 10 ms a rest takes up, and a little the loop's estimate may be off.
    for (int i = 1; i < 40; ++i) {
      if (heardAt[i] == Nanos(0)) continue;
      const Nanos error = (heardAt[i] - heardAt[0]) - (toneStarts[i] - toneStarts[0]);
      EXPECT_LT(std::abs(error.count()), Nanos(milliseconds(11)).count()) << c.name << " tone " << i;
    }
  }
}

TEST(ToneStream, AStalledDeviceLosesTheOldestTonesFirst) {
  const int rate = 48000;
  ToneStream stream(rate, 256);
  VirtualDevice device(stream, rate, 256, Nanos(0));
  device.runUntil(milliseconds(10));
  // Far more tones than the stream keeps, queued while the device hangs.
  const Nanos step = milliseconds(10);
  for (int i = 0; i < 1000; ++i)
    stream.schedule({440, milliseconds(100) + step * i, milliseconds(100) + step * (i + 1)});
  device.stall(milliseconds(9950));
  device.runUntil(milliseconds(10100));
  // The last tones, queued last, are kept and sound.
  const auto loud = std::count_if(device.samples.end() - 2400, device.samples.end(), isLoud);
  EXPECT_GT(loud, 2000);
  EXPECT_GT(stream.lateBuffers(), 0u);
}

}  // namespace
}  // namespace tunedeck
