// Sound through PulseAudio and through PipeWire, side by side with the least
// an SDL2 program can do (the floor): key-to-first-audible-sample, quiet
// and with every core busy, and beside it a MIDI note-on from a keyboard on
// a private JACK server (dummy driver) to its first audible sample; the span
// error and the gaps of 100 joined ticks and of a held note in sustain mode,
// ten times each, quiet and loaded; tunedeck's processor time at the Main menu.
// Figures only: each case runs once and reports its counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "sound/audio_output.h"
#include "sound/device/pulse_audio_output.h"
#include "sound/device/sdl_audio_output.h"
#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"
#include "tests/midi/jack_session.h"
#include "tests/midi/midi_sessions.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kKeys = 30;
constexpr int kRuns = 20;

// One server of each kind for the whole benchmark, started when first asked for.
const PulseServer& server(ServerKind kind) {
  static const std::unique_ptr<PulseServer> pulse = std::make_unique<PulseServer>(ServerKind::PulseAudio);
  static std::unique_ptr<PulseServer> pipewire;
  if (kind == ServerKind::PulseAudio) return *pulse;
  if (!pipewire) pipewire = std::make_unique<PulseServer>(ServerKind::PipeWire);
  return *pipewire;
}

bool serverRuns(benchmark::State& state, ServerKind kind) {
  if (server(kind).running()) return true;
  state.SkipWithError(("no private " + std::string(nameOf(kind)) + " server: " + server(kind).failure()).c_str());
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

void keyToSound(benchmark::State& state, ServerKind kind, KeyPlayer player, bool loaded) {
  if (!serverRuns(state, kind)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(120));
    std::string why;
    if (!reportLatencies(state, keyToSoundMs(server(kind), player, kKeys, why), why)) return;
    // The lead with which a Foreground sound hands its tone over.
    if (player != KeyPlayer::Floor) state.counters["lead_ms"] = static_cast<double>(kStreamToneLead.count()) / 1e6;
  }
}

// A key and a MIDI note-on in turns, in one session: the note-on timed from
// the moment the keyboard's sender wrote it into its JACK port.
void keyBesideNoteOn(benchmark::State& state) {
  if (!serverRuns(state, ServerKind::PulseAudio)) return;
  const midi_testing::JackServer jack;
  if (!jack.running()) {
    state.SkipWithError(("no private JACK server: " + jack.failure()).c_str());
    return;
  }
  for (auto _ : state) {
    std::string why;
    const midi_testing::KeyAndNoteDelays delays =
        midi_testing::keyAndNoteToSoundMs(server(ServerKind::PulseAudio), jack, kKeys / 2, why);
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

// The breaks counted over the runs of one case: each gap inside the first
// sound and each further sound after it, and the runs with any of them.
struct BreakCount {
  double gaps = 0;
  double runsWithGaps = 0;

  void addRun(std::size_t gapsInside, std::size_t sounds) {
    const std::size_t breaks = gapsInside + (sounds > 1 ? sounds - 1 : 0);
    gaps += static_cast<double>(breaks);
    if (breaks > 0 || sounds != 1) ++runsWithGaps;
  }

  void report(benchmark::State& state, std::size_t runs) const {
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["gaps"] = gaps;
    state.counters["runs_with_gaps"] = runsWithGaps;
  }
};

// Playback's train ten times in one session, on the settings a user has.
// The train from tunedeck's Playback, or (floorBuffer > 0) the same wave from
// the floor program through a buffer of that many samples.
void trainSpan(benchmark::State& state, ServerKind kind, bool loaded, int floorBuffer = 0) {
  if (!serverRuns(state, kind)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(180));
    std::string why;
    const std::vector<TrainHeard> trains = floorBuffer > 0
                                               ? playFloorTrains(server(kind), floorBuffer, kRuns, why)
                                               : playTrains(server(kind), ServerQueue::OneBuffer, kRuns, why);
    if (trains.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    double worstError = 0;
    BreakCount breaks;
    for (const TrainHeard& heard : trains) {
      if (std::abs(heard.spanErrorMs()) > std::abs(worstError)) worstError = heard.spanErrorMs();
      breaks.addRun(heard.gaps.size(), heard.parts);
    }
    breaks.report(state, trains.size());
    state.counters["worst_span_error_ms"] = worstError;
  }
}

// A held C in sustain mode, ten times, each after the device closed: how
// long the first unbroken sound lasted and the gaps inside it.
void sustainHold(benchmark::State& state, ServerKind kind, bool loaded, SustainEffect effect) {
  if (!serverRuns(state, kind)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(180));
    std::string why;
    const std::vector<HeardFromKey> holds =
        holdsInSustainMode(server(kind), ClientPath::PulseStream, effect, false, kRuns, why);
    if (holds.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    double shortest = 1e9;
    BreakCount breaks;
    for (const HeardFromKey& hold : holds) {
      const std::vector<SampleRange> parts = soundingParts(hold.samples, kCaptureRate / 100);
      const double held = parts.empty() ? 0 : parts.front().seconds(kCaptureRate);
      shortest = std::min(shortest, held);
      const std::size_t inside =
          parts.empty()
              ? 0
              : silentGaps(hold.samples, parts.front(), static_cast<std::size_t>(1.5 * kCaptureRate / 262)).size();
      breaks.addRun(inside, parts.size());
    }
    breaks.report(state, holds.size());
    state.counters["shortest_hold_s"] = shortest;
  }
}

// tunerun's 100 one-tick tones with their quarter gaps, headless, kRuns
// times: the runs with a tone or a gap more than 1 ms off, and the worst.
void tunerunTrain(benchmark::State& state, ServerKind kind, bool loaded) {
  if (!serverRuns(state, kind)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(180));
    constexpr double kTickMs = 1000 / 18.2;
    int runsOff = 0;
    int runsSplit = 0;
    double worst = 0;
    for (int run = 0; run < kRuns; ++run) {
      std::string why;
      const auto parts = hearTunerunTrain(server(kind), ClientPath::PulseStream, why);
      if (!parts) {
        state.SkipWithError(why.c_str());
        return;
      }
      if (parts->size() != 100) ++runsSplit;
      double off = 0;
      for (std::size_t i = 0; i < parts->size(); ++i) {
        off = std::max(off, std::abs((*parts)[i].seconds(kCaptureRate) * 1e3 - kTickMs));
        if (i + 1 < parts->size()) {
          const double gap = static_cast<double>((*parts)[i + 1].first - (*parts)[i].end) * 1e3 / kCaptureRate;
          off = std::max(off, std::abs(gap - 6 * kTickMs / 22));
        }
      }
      if (off > 1.0) ++runsOff;
      worst = std::max(worst, off);
    }
    state.counters["runs"] = kRuns;
    state.counters["runs_not_100_tones"] = runsSplit;
    state.counters["runs_off_by_1ms"] = runsOff;
    state.counters["worst_off_ms"] = worst;
  }
}

// A key in Playback aimed kKeyBeforeEndMs before the end of tone 5 as heard:
// Esc stops the song after that tone, "." plays the next record faster.
// How far from that boundary the key's effect was heard, in milliseconds
// (0 on the boundary; a record late is one step).
constexpr double kKeyBeforeEndMs = 10;
void playbackKey(benchmark::State& state, ServerKind kind, bool loaded, std::string_view key) {
  if (!serverRuns(state, kind)) return;
  for (auto _ : state) {
    std::optional<BusyLoad> load;
    if (loaded) load.emplace(seconds(240));
    std::string why;
    const std::vector<PlaybackKeyHeard> runs =
        keysInPlayback(server(kind), ClientPath::PulseStream, key, 5, kKeyBeforeEndMs, kRuns, why);
    if (runs.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
    const double stepMs = (kPlaybackKeyTicks + 1) * 1000 / 18.2;
    const double toneMs = kPlaybackKeyTicks * 1000 / 18.2;
    std::vector<double> effects;
    std::vector<double> aims;
    for (const PlaybackKeyHeard& run : runs) {
      if (run.keyTone == 0 || run.tones.empty()) continue;
      aims.push_back(run.keyBeforeEndMs);
      const SampleRange keyTone = run.tones[run.keyTone - 1];
      if (key == pty::keys::kEscape) {
        // The sound heard after the key's tone, from its end.
        effects.push_back(static_cast<double>(run.tones.back().end - keyTone.end) * 1e3 / kCaptureRate);
        continue;
      }
      // The first tone played faster, against the one after the key's tone.
      std::size_t faster = run.tones.size();
      for (std::size_t i = 0; i < run.tones.size(); ++i) {
        if (run.tones[i].seconds(kCaptureRate) * 1e3 < toneMs - 5) {
          faster = i;
          break;
        }
      }
      effects.push_back((static_cast<double>(faster) - static_cast<double>(run.keyTone)) * stepMs);
    }
    if (effects.empty()) {
      state.SkipWithError("no key fell in a tone as heard");
      return;
    }
    const Spread effect = spreadOf(effects);
    state.counters["runs"] = static_cast<double>(effects.size());
    state.counters["effect_median_ms"] = effect.median;
    state.counters["effect_p90_ms"] = effect.p90;
    state.counters["key_before_end_median_ms"] = spreadOf(aims).median;
    state.counters["on_the_boundary"] =
        static_cast<double>(std::count_if(effects.begin(), effects.end(), [](double e) { return std::abs(e) < 5; }));
  }
}

void menuProcessor(benchmark::State& state) {
  if (!serverRuns(state, ServerKind::PulseAudio)) return;
  for (auto _ : state) {
    std::string why;
    const std::optional<double> share = menuProcessorShare(server(ServerKind::PulseAudio), milliseconds(5000), why);
    if (!share) {
      state.SkipWithError(why.c_str());
      return;
    }
    state.counters["cpu_percent"] = 100 * *share;
  }
}

void registerAll() {
  const auto once = [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond); };
  for (const ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire}) {
    // The last part of each name is the server and the load, so the report
    // sets each program beside the floor of the same server and load.
    const std::string on = std::string("/") + nameOf(kind);
    for (const bool loaded : {false, true}) {
      const std::string load = loaded ? "Loaded" : "Quiet";
      once(benchmark::RegisterBenchmark(("KeyToSound/Floor" + on + load).c_str(),
                                        [=](benchmark::State& s) { keyToSound(s, kind, KeyPlayer::Floor, loaded); }));
      once(benchmark::RegisterBenchmark(("KeyToSound/Tunedeck" + on + load).c_str(), [=](benchmark::State& s) {
        keyToSound(s, kind, KeyPlayer::Tunedeck, loaded);
      }));
      once(benchmark::RegisterBenchmark(("TrainOf100Ticks" + on + load).c_str(),
                                        [=](benchmark::State& s) { trainSpan(s, kind, loaded); }));
      // The same wave from the floor program, through the song's buffer and the live one.
      for (const int buffer : {kSongBufferSamples, 256}) {
        once(benchmark::RegisterBenchmark(("TrainOf100Ticks/Floor" + std::to_string(buffer) + on + load).c_str(),
                                          [=](benchmark::State& s) { trainSpan(s, kind, loaded, buffer); }));
      }
      once(benchmark::RegisterBenchmark(("SustainHold" + on + load).c_str(), [=](benchmark::State& s) {
        sustainHold(s, kind, loaded, SustainEffect::None);
      }));
      once(benchmark::RegisterBenchmark(("SustainHoldWithVibrato" + on + load).c_str(), [=](benchmark::State& s) {
        sustainHold(s, kind, loaded, SustainEffect::Vibrato);
      }));
      once(benchmark::RegisterBenchmark(("TunerunTrain" + on + load).c_str(),
                                        [=](benchmark::State& s) { tunerunTrain(s, kind, loaded); }));
      once(benchmark::RegisterBenchmark(("PlaybackEsc" + on + load).c_str(), [=](benchmark::State& s) {
        playbackKey(s, kind, loaded, pty::keys::kEscape);
      }));
      once(benchmark::RegisterBenchmark(("PlaybackTempoKey" + on + load).c_str(),
                                        [=](benchmark::State& s) { playbackKey(s, kind, loaded, "."); }));
    }
    once(benchmark::RegisterBenchmark(
        ("KeyToSound/TunedeckAfterSilence" + on + "Quiet").c_str(),
        [=](benchmark::State& s) { keyToSound(s, kind, KeyPlayer::TunedeckAfterSilence, false); }));
  }
  once(benchmark::RegisterBenchmark("KeyBesideMidiNoteOn/Tunedeck/PulseAudioQuiet", keyBesideNoteOn));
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
