// Reading and writing a song of a million records, beside a plain reader
// built on fgets and strtof, in MB/s and records/s.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/testing/error_hook_scope.h"
#include "songfile/notes.h"
#include "songfile/song_file.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck {
namespace {

constexpr int kRecords = 1'000'000;
constexpr const char* kSongName = "bench.sng";

// clang-format off
constexpr std::array<float, 10> kLengths{length::kWhole,        length::kHalf,         length::kQuarter,
                                         length::kEighth,       length::kSixteenth,    length::kThirtySecond,
                                         length::kSixtyFourth,  length::kDottedHalf,   length::kDottedQuarter,
                                         length::kDottedEighth};
// clang-format on

// What the editor and the instrument write: table notes, vibrato pitches, octaves and lengths.
NoteRecord recordAt(int i) {
  // The index alone decides the record, so every run writes the same song. For i = 10 the note is
  // scaled by 1.015 (10 % 5 is 0), the octave factor is 2 << 4 = 32, and the length is entry 0, a
  // whole note. Octave factors run from 2 to 64.
  const auto index = static_cast<std::size_t>(i);
  const float note = kNoteBaseFrequencies[index % kNoteBaseFrequencies.size()] * (i % 5 == 0 ? 1.015f : 1.0f);
  return NoteRecord{note, static_cast<float>(2 << (index % 6)), kLengths[index % kLengths.size()]};
}

// A working folder of its own for the whole run, where any failure is fatal.
class BenchFolder {
 public:
  // With the fallback off, only the working folder's own file can be read. The body runs after
  // both members are built.
  BenchFolder() { setShippedSongsFolder({}); }

 private:
  TempWorkingFolder folder_;
  const testing::ErrorHookScope hooks_{[](ErrorKind) -> Resolution { std::abort(); }};
};

void writeSong() {
  // Outcomes need no branch here: a failure reaches the hook of BenchFolder, which aborts the run.
  alreadyReported(openSongForWriting(kSongName));
  for (int i = 0; i < kRecords; ++i) alreadyReported(writeNoteRecord(recordAt(i)));
  // Closing belongs to the measured work, as Replace mode commits the file here.
  alreadyReported(closeSong());
}

std::int64_t songBytes() {
  struct stat status {};
  ::stat(kSongName, &status);
  return status.st_size;
}

void setCounters(benchmark::State& state, std::int64_t records) {
  // Each iteration handles the whole file once, so the bytes are iterations times the size of the
  // file left by the last write. The file must still exist here.
  state.SetBytesProcessed(state.iterations() * songBytes());
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records"] = static_cast<double>(records);
}

void BM_WriteSong(benchmark::State& state) {
  for (auto _ : state) writeSong();
  setCounters(state, kRecords);
}
// Wall-clock time also counts waits for the disk, which CPU time would leave out.
BENCHMARK(BM_WriteSong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSong(benchmark::State& state) {
  // Written outside the timed loop, so this benchmark needs no other to have run before it.
  writeSong();
  std::int64_t records = 0;
  float sum = 0;
  for (auto _ : state) {
    records = 0;
    alreadyReported(openSongForReading(kSongName));
    NoteRecord record;
    // The end is tested before each read, since a read past the last record would raise
    // InputPastEnd and abort.
    while (!atEndOfSong()) {
      alreadyReported(readNoteRecord(record));
      sum += record.durationTicks;
      ++records;
    }
    alreadyReported(closeSong());
  }
  // Using the sum keeps the compiler from dropping the work that produced it.
  benchmark::DoNotOptimize(sum);
  setCounters(state, records);
}
BENCHMARK(BM_ReadSong)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain way: one line at a time, three strtof calls.
void BM_ReadSongWithStrtof(benchmark::State& state) {
  writeSong();
  std::int64_t records = 0;
  float sum = 0;
  for (auto _ : state) {
    records = 0;
    std::FILE* file = std::fopen(kSongName, "rb");
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
      char* next = line.data();
      NoteRecord record;
      record.baseFrequency = std::strtof(next, &next);
      // strtof leaves next on the comma it stopped at, and the + 1 steps over it: in "55,8,9" the
      // second call starts at "8".
      record.octaveFactor = std::strtof(next + 1, &next);
      record.durationTicks = std::strtof(next + 1, &next);
      sum += record.durationTicks;
      ++records;
    }
    std::fclose(file);
  }
  benchmark::DoNotOptimize(sum);
  setCounters(state, records);
}
BENCHMARK(BM_ReadSongWithStrtof)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tunedeck

int main(int argc, char** argv) {
  // Built before any benchmark runs and kept until main returns, as the benchmarks open the song
  // by a relative name.
  const tunedeck::BenchFolder folder;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
