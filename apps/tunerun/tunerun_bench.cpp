// tunerun on long songs on virtual time: records per second, and the peak
// memory, which stays flat because the song is streamed, not loaded. And the
// export of a song to WAV and MIDI: how many times faster than real time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/tunerun/song_export.h"
#include "apps/tunerun/tunerun.h"
#include "sound/audio_output.h"
#include "console/testing/test_backend.h"

namespace tunedeck {
namespace {

// Counts the tones instead of keeping them, so the log does not grow either.
class CountingAudioOutput : public AudioOutput {
 public:
  void schedule(const ScheduledTone&) override { ++scheduled; }
  void stopAt(Nanos) override {}
  void useFor(ToneUse) override {}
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

// The export of a long song to MIDI as the program runs it, played twice on
// the virtual clock and written as it goes: its peak memory stays that of a
// short song's play (before it streamed, a million records took 80 MB).
void BM_ExportLongSong(benchmark::State& state) {
  const long records = state.range(0);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  TunerunOptions options;
  options.tail = writeLongSong(records).string();
  options.output = "/dev/null";
  options.format = ExportFormat::Midi;
  std::ostringstream errors;
  for (auto _ : state) {
    if (runTunerunExport(options, errors) != kTunerunPlayed) state.SkipWithError("the export failed");
  }
  std::filesystem::remove(options.tail);
  std::filesystem::current_path(previous);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
  state.counters["peak_rss_kB"] = static_cast<double>(peakResidentKilobytes());
}
BENCHMARK(BM_ExportLongSong)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A song of quarter and eighth notes over four octaves, with rests and
// sustain steps: about a minute for every 100 records.
std::filesystem::path writeTune(long records) {
  constexpr float kBases[] = {32.7F, 36.7F, 41.2F, 43.65F, 49, 55, 62};
  const std::filesystem::path path = "tunerun_export_bench.sng";
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < records; ++i) {
    if (i % 10 == 9) {
      out << "0,8,9\r\n";
    } else if (i % 10 == 5) {
      for (int step = 0; step < 8; ++step) out << "55,16,1\r\n";
    } else {
      out << kBases[i % 7] << "," << (4 << (i % 4)) << "," << (i % 3 == 0 ? "4.5" : "9") << "\r\n";
    }
  }
  return path;
}

// The whole export as the program runs it: the song read and played on the
// virtual clock, then rendered and written (to /dev/null), in the speaker voice.
void BM_ExportSong(benchmark::State& state, ExportFormat format, int rate, SpeakerVoice voice) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  const std::filesystem::path song = writeTune(state.range(0));
  TunerunOptions options;
  options.tail = song.string();
  options.output = "/dev/null";
  options.format = format;
  options.rate = rate;
  options.speaker = voice;
  SongTimeline timeline;
  collectSongTimeline(songNameFromTail(options.tail), timeline);
  const double songSeconds = static_cast<double>((timeline.end - timeline.start).count()) / 1e9;
  std::ostringstream errors;
  for (auto _ : state) {
    if (runTunerunExport(options, errors) != kTunerunPlayed) state.SkipWithError("the export failed");
  }
  std::filesystem::remove(song);
  std::filesystem::current_path(previous);
  state.counters["song_s"] = songSeconds;
  state.counters["realtime_x"] = benchmark::Counter(songSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_ExportSong, Wav48k, ExportFormat::Wav, 48000, SpeakerVoice::Clean)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportSong, Wav44k, ExportFormat::Wav, 44100, SpeakerVoice::Clean)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportSong, Wav48kPc, ExportFormat::Wav, 48000, SpeakerVoice::Pc)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportSong, Wav48kPcRaw, ExportFormat::Wav, 48000, SpeakerVoice::PcRaw)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportSong, Midi, ExportFormat::Midi, 48000, SpeakerVoice::Clean)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
