// What the terminal backend writes and how long it takes: a full repaint, a
// one-cell change, an unchanged frame; and how fast keys are decoded.
#include <benchmark/benchmark.h>

#include "terminal/key_decoder.h"
#include "console/testing/sample_screen.h"
#include "terminal/terminal_renderer.h"

namespace tunedeck {
namespace {

// A plain counter holding the size of one frame, neither summed nor divided by the iterations.
void reportBytes(benchmark::State& state, std::size_t bytes) { state.counters["bytes"] = static_cast<double>(bytes); }

void fullRepaint(benchmark::State& state, const Screen& screen) {
  // The benchmark argument is cast straight to ColourMode, so the Arg values below must match the
  // enumerators.
  TerminalRenderer renderer(static_cast<ColourMode>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Without this, every frame after the first would measure an unchanged screen.
    renderer.invalidate();
    const std::string frame = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, bytes);
}

// The sample screen is built once, before the timed loop, and lives until fullRepaint returns.
void BM_FullRepaint(benchmark::State& state) { fullRepaint(state, sampleProgramScreen()); }

// Every cell in other colours than its neighbour: the most a frame can cost.
void BM_FullRepaintEveryCellRecoloured(benchmark::State& state) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // Both colour values move by one per column: row 1 starts with 2 and 4, then 3 and 5. The
      // moduli keep them within 0 to 15 and 0 to 7.
      screen.at(row, column) = Cell{0xB1, static_cast<std::uint8_t>((row + column) % 16),
                                    static_cast<std::uint8_t>((row * 3 + column) % 8), false};
    }
  }
  fullRepaint(state, screen);
}

// One cell alternating between two glyphs, or two colour pairs, each frame.
void oneCellChange(benchmark::State& state, Cell first, Cell second) {
  TerminalRenderer renderer(static_cast<ColourMode>(state.range(0)));
  Screen screen = sampleProgramScreen();
  // The first frame draws the whole screen; it is rendered here so that the loop sees only the
  // changed cell.
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    // Flipped before use, so each iteration's cell differs from the previous one and there is
    // something to draw.
    flip = !flip;
    screen.at(12, 40) = flip ? second : first;
    const std::string frame = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, bytes);
}

// Both cells share one colour pair, so only the character differs.
void BM_OneGlyphChange(benchmark::State& state) {
  oneCellChange(state, Cell{'A', 14, 1, false}, Cell{'B', 14, 1, false});
}

// The glyph stays and both colours change, which adds colour sequences to the cursor move and the
// character.
void BM_OneCellRecoloured(benchmark::State& state) {
  oneCellChange(state, Cell{0x0E, 14, 1, false}, Cell{0x0E, 12, 5, false});
}

void BM_UnchangedFrame(benchmark::State& state) {
  TerminalRenderer renderer(static_cast<ColourMode>(state.range(0)));
  const Screen screen = sampleProgramScreen();
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string frame = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, bytes);
}

void BM_DecodeKeys(benchmark::State& state) {
  // Ends with a complete F1 sequence, so no bytes stay held and each iteration starts from the
  // same decoder state.
  const std::string input = "hello\x1b[A\x1b[B\xc3\xa9\x1b[97;1:3u\x1b[57441;2u\r\x7f\x1bOP";
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  for (auto _ : state) {
    // Keeps the vector's capacity, so after the first round its growth is not measured.
    out.clear();
    decoder.feed(input, Nanos{0}, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts input bytes, not keys: one arrow key is three bytes, and the releases count although
  // they give no key.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Argument: 0 24-bit colours, 1 the 256-colour fallback.
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1);
BENCHMARK(BM_FullRepaintEveryCellRecoloured)->Arg(0)->Arg(1);
BENCHMARK(BM_OneGlyphChange)->Arg(0)->Arg(1);
BENCHMARK(BM_OneCellRecoloured)->Arg(0)->Arg(1);
BENCHMARK(BM_UnchangedFrame)->Arg(0)->Arg(1);
// Takes no argument, since decoding does not depend on the colour mode.
BENCHMARK(BM_DecodeKeys);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
