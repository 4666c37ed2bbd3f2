// What the tones cost and how punctual they are: a `sound` call, rendering a
// second of audio, and on the real clock how late `sound` returns after the
// tone before it ended and how soon a key's tone reaches the device.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "console/testing/test_backend.h"
#include "sound/render/tone_renderer.h"
#include "sound/device/tone_stream.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

// Sleeps until the time as the terminal backend does, in ppoll.
void sleepUntil(Nanos time) {
  const Nanos left = time - steadyNow();
  if (left <= Nanos(0)) return;
  const timespec limit{static_cast<time_t>(left.count() / 1'000'000'000),
                       static_cast<long>(left.count() % 1'000'000'000)};
  ::ppoll(nullptr, 0, &limit, nullptr);
}

// A console backend on the real clock, with no display and no keys.
class RealClockBackend : public ConsoleBackend {
 public:
  Nanos now() override { return steadyNow(); }
  void present(const Screen&, const Palette&, BlinkPhase) override {}
  void waitForInput(Nanos wakeAt, Nanos, std::vector<InputEvent>&) override { sleepUntil(wakeAt); }
  std::optional<ErrorKind> runCommand(const std::string&) override { return std::nullopt; }
};

// A device thread that asks for 256 samples at 48 kHz on the real clock,
// as SDL's audio thread does for a small buffer, and notes when it was
// first handed a loud sample.
class DeviceThread {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBufferSamples = 256;

  explicit DeviceThread(ToneStream& stream) : thread_([this, &stream] { run(stream); }) {}
  DeviceThread(const DeviceThread&) = delete;
  DeviceThread& operator=(const DeviceThread&) = delete;
  ~DeviceThread() {
    running_ = false;
    thread_.join();
  }

  // Forgets the last loud buffer; loudHandedAt() then waits for the next one.
  void rearm() { handedAt_ = 0; }
  Nanos loudHandedAt() const {
    while (handedAt_ == 0) std::this_thread::yield();
    return Nanos(handedAt_.load());
  }

 private:
  void run(ToneStream& stream) {
    std::vector<float> buffer(static_cast<std::size_t>(kBufferSamples));
    const Nanos period(static_cast<std::int64_t>(kBufferSamples) * 1'000'000'000 / kRate);
    Nanos next = steadyNow();
    while (running_) {
      next += period;
      sleepUntil(next);
      stream.fill(buffer, steadyNow());
      const bool loud =
          std::any_of(buffer.begin(), buffer.end(), [](float s) { return std::abs(s) >= kToneLevel / 2; });
      if (loud && handedAt_ == 0) handedAt_ = steadyNow().count();
    }
  }

  std::atomic<bool> running_{true};
  std::atomic<std::int64_t> handedAt_{0};
  std::thread thread_;
};

void reportPercentiles(benchmark::State& state, std::vector<Nanos> samples, const char* prefix) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return static_cast<double>(samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))].count()) /
           1000;
  };
  state.counters[std::string(prefix) + "_p50_us"] = at(0.50);
  state.counters[std::string(prefix) + "_p99_us"] = at(0.99);
  state.counters[std::string(prefix) + "_max_us"] = at(1.0);
}

// One Foreground `sound` call with the live stream as output; the wait for
// the tone before passes on virtual time.
void BM_SoundCall(benchmark::State& state) {
  TestBackend backend;
  Console console(backend);
  ToneStream stream(48000, 256);
  ToneGenerator tones(console, stream);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tones.sound(440 + (i++ & 63), 1));
  }
}
BENCHMARK(BM_SoundCall);

// One second of audio at 48 kHz in each speaker voice: a steady tone,
// back-to-back ticks of changing pitch, and a high tone with many edges.
void BM_RenderOneSecond(benchmark::State& state, SpeakerVoice voice) {
  const int rate = 48000;
  const auto frequency = static_cast<int>(state.range(0));
  TestBackend backend;
  Console console(backend);
  RecordingAudioOutput timeline;
  ToneGenerator tones(console, timeline);
  for (int tick = 0; tick < 19; ++tick) alreadyReported(tones.sound(frequency == 0 ? 262 + 31 * tick : frequency, 1));
  ToneRenderer renderer(rate, voice);
  std::vector<float> buffer(256);
  for (auto _ : state) {
    renderer.restart(Nanos(0));
    for (int filled = 0; filled < rate; filled += 256) {
      renderer.render(timeline.tones(), buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["realtime_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_RenderOneSecond, clean, SpeakerVoice::Clean)
    ->Arg(440)
    ->Arg(0)
    ->Arg(15000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderOneSecond, pc, SpeakerVoice::Pc)
    ->Arg(440)
    ->Arg(0)
    ->Arg(15000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderOneSecond, pc - raw, SpeakerVoice::PcRaw)
    ->Arg(440)
    ->Arg(0)
    ->Arg(15000)
    ->Unit(benchmark::kMicrosecond);

// Foreground `sound` on the real clock: how long after its deadline (the
// lead before the end of the tone before) each call returns, how many
// returned while that tone still sounded (and so joined it), and whether the
// device still sounded each tone from its start.
void BM_SoundReturnLateness(benchmark::State& state) {
  RealClockBackend backend;
  Console console(backend);
  ToneStream stream(DeviceThread::kRate, DeviceThread::kBufferSamples);
  const DeviceThread device(stream);
  ToneGenerator tones(console, stream);
  std::vector<Nanos> lateness;
  std::size_t joined = 0;
  for (auto _ : state) {
    lateness.clear();
    joined = 0;
    alreadyReported(tones.sound(440, 1.0 / 22));
    for (int i = 0; i < 1000; ++i) {
      const Nanos previousEnd = tones.timelineEnd();
      alreadyReported(tones.sound(440 + i % 100, 1.0 / 22));  // one length unit: 2.5 ms
      const Nanos returned = steadyNow();
      lateness.push_back(returned - (previousEnd - kToneLead));
      if (returned <= previousEnd) ++joined;
    }
    tones.waitUntilSilent();
    console.waitUntil(console.now() + milliseconds(30), WakeOn::Deadline);
  }
  reportPercentiles(state, lateness, "late");
  state.counters["joined_pct"] = 100.0 * static_cast<double>(joined) / static_cast<double>(lateness.size());
  state.counters["missed_starts"] = static_cast<double>(stream.missedStarts());
}
BENCHMARK(BM_SoundReturnLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

// A key's tone from its `sound` call to the callback that hands its first
// loud sample to the device.
void BM_KeyToFirstSample(benchmark::State& state) {
  RealClockBackend backend;
  Console console(backend);
  ToneStream stream(DeviceThread::kRate, DeviceThread::kBufferSamples);
  DeviceThread device(stream);
  ToneGenerator tones(console, stream);
  std::vector<Nanos> latency;
  for (auto _ : state) {
    for (int key = 0; key < 100; ++key) {
      // Keys come at odd times against the device's buffers, after the
      // tone before has ended.
      console.waitUntil(console.now() + milliseconds(20) + Nanos(key * 113'000), WakeOn::Deadline);
      device.rearm();
      const Nanos pressed = steadyNow();
      alreadyReported(tones.sound(523, 0.2));
      latency.push_back(device.loudHandedAt() - pressed);
    }
  }
  reportPercentiles(state, latency, "key");
  state.counters["missed_starts"] = static_cast<double>(stream.missedStarts());
}
BENCHMARK(BM_KeyToFirstSample)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
