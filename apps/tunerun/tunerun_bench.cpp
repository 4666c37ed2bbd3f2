// tunerun on long songs on virtual time: records per second, and the peak
// memory, which stays flat because the song is streamed, not loaded.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/tunerun/tunerun.h"
#include "tones/audio_output.h"
#include "screen/testing/test_backend.h"

namespace tunedeck {
namespace {

// Counts the tones instead of keeping them, so the log does not grow either.
class CountingAudioOutput : public AudioOutput {
 public:
  void schedule(const ScheduledTone&) override { ++scheduled; }
  void stopAt(Nanos) override {}
  long scheduled = 0;
};

// Written in the working folder: the player upper-cases the name it is given
// and matches it without regard to case only within one folder.
std::filesystem::path writeLongSong(long records) {
  const std::filesystem::path path = "tunerun_bench_" + std::to_string(records) + ".sng";
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < records; ++i) out << (i % 2 == 0 ? "55,8,9\r\n" : "46.25,2,4.5\r\n");
  return path;
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_TunerunLongSong(benchmark::State& state) {
  const long records = state.range(0);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  const std::filesystem::path song = writeLongSong(records);
  long tones = 0;
  for (auto _ : state) {
    TestBackend backend;
    Console console(backend);
    CountingAudioOutput audio;
    ToneGenerator generator(console, audio);
    const int status = runTunerun(console, generator, song.string());
    if (status != kTunerunPlayed) state.SkipWithError("the song did not play");
    tones = audio.scheduled;
  }
  std::filesystem::remove(song);
  std::filesystem::current_path(previous);
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
  state.counters["tones"] = static_cast<double>(tones);
  state.counters["peak_rss_kB"] = static_cast<double>(peakResidentKilobytes());
}
// The short song runs first, so its peak is the baseline the long one is compared with.
BENCHMARK(BM_TunerunLongSong)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
