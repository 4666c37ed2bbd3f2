// The cost of one sustain-mode step as a fraction of a clock tick: a held
// note sounds unbroken only if the key poll, the record written and the
// screen output between two one-tick tones take well under a tick.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include "instrument/testing/instrument_session.h"

namespace tunedeck {
namespace {

constexpr double kTickSeconds = 1 / 18.2;
constexpr int kStepsPerSession = 2000;
constexpr double kEntry = 1;

// A recording session in sustain mode in which every step reads a new note
// key, so every step also relights a key and its name; with effects, every
// step plays and writes three ticks instead of one.
void BM_SustainStepWithRecordingAndScreen(benchmark::State& state) {
  const bool effects = state.range(0) != 0;
  constexpr std::array<const char*, 13> kNoteKeys{"F", "T", "G", "Y", "H", "J", "I", "K", "O", "L", "P", ";", "'"};
  const double ticksPerStep = effects ? 3 : 1;
  std::int64_t steps = 0;
  std::chrono::duration<double> playing{0};
  for (auto _ : state) {
    state.PauseTiming();
    {
      InstrumentSession session;
      session.pressAt(kEntry, "S");
      double t = kEntry + 0.5;
      if (effects) {
        session.pressAt(t, "W");
        session.pressAt(t += 1, "X");
      }
      for (int i = 0; i < kStepsPerSession; ++i) session.pressAt(t += ticksPerStep, kNoteKeys[i % kNoteKeys.size()]);
      session.pressAt(t += ticksPerStep, "Q");
      state.ResumeTiming();
      const auto start = std::chrono::steady_clock::now();
      session.record();
      playing += std::chrono::steady_clock::now() - start;
      state.PauseTiming();
      steps += static_cast<std::int64_t>(session.audio.tones().size() / static_cast<std::size_t>(ticksPerStep));
    }
    state.ResumeTiming();
  }
  // Wall time per step as a percentage of a tick.
  const double secondsPerStep = playing.count() / static_cast<double>(steps);
  state.counters["tick_percent_per_step"] = 100 * secondsPerStep / kTickSeconds;
  state.counters["us_per_step"] = 1e6 * secondsPerStep;
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SustainStepWithRecordingAndScreen)->Arg(0)->Arg(1)->ArgName("effects")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
