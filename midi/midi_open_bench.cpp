// What start-up spends on the MIDI input where no JACK server runs (and,
// on a machine without /dev/snd/seq, no sequencer either): opening and
// closing it, the libraries' failed connections included.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "midi/midi_input.h"

namespace tunedeck {
namespace {

void OpenWithoutAJackServer(benchmark::State& state) {
  ::setenv("JACK_DEFAULT_SERVER", "tunedeck-bench-no-such-server", 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  NoteInbox inbox;
  for (auto _ : state) {
    const MidiInput input(inbox, MidiChoice{});
    benchmark::DoNotOptimize(input.connected());
  }
}
BENCHMARK(OpenWithoutAJackServer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
