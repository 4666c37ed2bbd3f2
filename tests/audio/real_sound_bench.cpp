// Sound through a real audio server, side by side with the least an SDL2
// program can do (the floor): key-to-first-audible-sample, quiet and with
// every core busy, and beside it a MIDI note-on from a keyboard on a
// private JACK server (dummy driver) to its first audible sample; the span error and the gaps of 100 joined ticks, once
// quiet and ten times loaded; tunedeck's processor time at the Main menu.
// Figures only: each case runs once and reports its counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"
#include "tests/midi/jack_session.h"
#include "tests/midi/midi_sessions.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kKeys = 30;
constexpr int kLoadedTrains = 10;

const PulseServer& server() {
  static const std::unique_ptr<PulseServer> shared = std::make_unique<PulseServer>();
  return *shared;
}

bool serverRuns(benchmark::State& state) {
  if (server().running()) return true;
  state.SkipWithError(("no private PulseAudio server: " + server().failure()).c_str());
  return false;
}

// The median and 90th percentile of the delays; false (the case skipped) when none were heard.
bool reportLatencies(benchmark::State& state, const std::vector<double>& latencies, const std::string& why) {
  if (latencies.empty()) {
    state.SkipWithError(why.c_str());
    return false;
  }
  const Spread spread = spreadOf(latencies);
  state.counters["median_ms"] = spread.median;
  state.counters["p90_ms"] = spread.p90;
  state.counters["heard"] = static_cast<double>(latencies.size());
  return true;
}

void keyToSound(benchmark::State& state, KeyPlayer player, bool loaded) {
  if (!serverRuns(state)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(120));
    std::string why;
    if (!reportLatencies(state, keyToSoundMs(server(), player, kKeys, why), why)) return;
  }
}

// A key and a MIDI note-on in turns, in one session: the note-on timed from
// the moment the keyboard's sender wrote it into its JACK port.
void keyBesideNoteOn(benchmark::State& state) {
  if (!serverRuns(state)) return;
  const midi_testing::JackServer jack;
  if (!jack.running()) {
    state.SkipWithError(("no private JACK server: " + jack.failure()).c_str());
    return;
  }
  for (auto _ : state) {
    std::string why;
    const midi_testing::KeyAndNoteDelays delays = midi_testing::keyAndNoteToSoundMs(server(), jack, kKeys / 2, why);
    if (delays.keyMs.empty() || delays.noteMs.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    const Spread keys = spreadOf(delays.keyMs);
    const Spread notes = spreadOf(delays.noteMs);
    state.counters["key_median_ms"] = keys.median;
    state.counters["key_p90_ms"] = keys.p90;
    state.counters["note_median_ms"] = notes.median;
    state.counters["note_p90_ms"] = notes.p90;
    state.counters["heard"] = static_cast<double>(delays.keyMs.size() + delays.noteMs.size());
  }
}

void trainSpan(benchmark::State& state, bool loaded, ServerQueue queue) {
  if (!serverRuns(state)) return;
  for (auto _ : state) {
    const int runs = loaded ? kLoadedTrains : 1;
    double worstError = 0;
    double gaps = 0;
    double runsWithGaps = 0;
    for (int run = 0; run < runs; ++run) {
      std::optional<BusyLoad> load;
      if (loaded) load.emplace(seconds(120));
      std::string why;
      const std::optional<TrainHeard> heard = playTrain(server(), queue, why);
      if (!heard) {
        state.SkipWithError(why.c_str());
        return;
      }
      if (std::abs(heard->spanErrorMs()) > std::abs(worstError)) worstError = heard->spanErrorMs();
      gaps += static_cast<double>(heard->gaps.size() + heard->parts - 1);
      if (!heard->gaps.empty() || heard->parts > 1) ++runsWithGaps;
    }
    state.counters["runs"] = runs;
    state.counters["worst_span_error_ms"] = worstError;
    state.counters["gaps"] = gaps;
    state.counters["runs_with_gaps"] = runsWithGaps;
  }
}

void menuProcessor(benchmark::State& state) {
  if (!serverRuns(state)) return;
  for (auto _ : state) {
    std::string why;
    const std::optional<double> share = menuProcessorShare(server(), milliseconds(5000), why);
    if (!share) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.counters["cpu_percent"] = 100 * *share;
  }
}

void registerAll() {
  const auto once = [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); };
  for (const bool loaded : {false, true}) {
    const std::string load = loaded ? "Loaded" : "Quiet";
    once(benchmark::RegisterBenchmark(("KeyToSound/Floor/" + load).c_str(),
                                      [loaded](benchmark::State& s) { keyToSound(s, KeyPlayer::Floor, loaded); }));
    once(benchmark::RegisterBenchmark(("KeyToSound/Tunedeck/" + load).c_str(),
                                      [loaded](benchmark::State& s) { keyToSound(s, KeyPlayer::Tunedeck, loaded); }));
    once(benchmark::RegisterBenchmark(("TrainOf100Ticks/OneBufferQueued/" + load).c_str(),
                                      [loaded](benchmark::State& s) { trainSpan(s, loaded, ServerQueue::OneBuffer); }));
    once(benchmark::RegisterBenchmark(("TrainOf100Ticks/TwentyMsQueued/" + load).c_str(),
                                      [loaded](benchmark::State& s) { trainSpan(s, loaded, ServerQueue::TwentyMs); }));
  }
  once(benchmark::RegisterBenchmark("KeyBesideMidiNoteOn/Tunedeck/Quiet", keyBesideNoteOn));
  once(benchmark::RegisterBenchmark("KeyToSound/TunedeckAfterSilence/Quiet", [](benchmark::State& s) {
    keyToSound(s, KeyPlayer::TunedeckAfterSilence, false);
  }));
  once(benchmark::RegisterBenchmark("MenuIdleWithRealServer", menuProcessor));
}

}  // namespace
}  // namespace tunedeck::audio_testing

int main(int argc, char** argv) {
  tunedeck::audio_testing::registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
