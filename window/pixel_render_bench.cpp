// What drawing the grid in pixels costs: a whole frame (the first one, or
// after a command's screen), one changed cell (a blinking cursor), and a
// frame that shows nothing new (every wait's present).
#include <benchmark/benchmark.h>

#include "screen/testing/sample_screen.h"
#include "window/pixel_renderer.h"
#include "window/window_layout.h"

namespace tunedeck {
namespace {

// A font with some ink in every glyph, so every pixel is written as in use.
const Cp437Font& benchFont() {
  static const Cp437Font font = [] {
    Cp437Font f;
    for (std::size_t code = 0; code < f.glyphs.size(); ++code) f.glyphs[code].fill(static_cast<std::uint8_t>(code));
    return f;
  }();
  return font;
}

void BM_PixelFullFrame(benchmark::State& state) {
  PixelRenderer renderer(benchFont());
  const Screen screen = sampleProgramScreen();
  for (auto _ : state) {
    renderer.invalidate();
    benchmark::DoNotOptimize(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  }
}
BENCHMARK(BM_PixelFullFrame);

void BM_PixelOneCellChange(benchmark::State& state) {
  PixelRenderer renderer(benchFont());
  Screen screen = sampleProgramScreen();
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    screen.at(12, 40).code = flip ? 'A' : 'B';
    benchmark::DoNotOptimize(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
  }
}
BENCHMARK(BM_PixelOneCellChange);

void BM_PixelUnchangedFrame(benchmark::State& state) {
  PixelRenderer renderer(benchFont());
  const Screen screen = sampleProgramScreen();
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown));
}
BENCHMARK(BM_PixelUnchangedFrame);

// The whole grid magnified twice into a 1280x800 window picture.
void BM_MagnifyWholeGridTwice(benchmark::State& state) {
  PixelRenderer renderer(benchFont());
  renderer.render(sampleProgramScreen(), kDefaultPalette, BlinkPhase::Shown);
  std::vector<Pixel> window(1280 * 800);
  for (auto _ : state) {
    copyMagnified(renderer.pixels(), GridRect{0, 0, kGridWidth, kGridHeight}, GridPlacement{2, 0, 0}, window, 1280,
                  800);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_MagnifyWholeGridTwice);

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
