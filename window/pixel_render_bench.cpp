// What drawing the grid in pixels costs: a whole frame (the first one, or
// after a command's screen), one changed cell (a blinking cursor), and a
// frame that shows nothing new (every wait's present).
#include <benchmark/benchmark.h>

#include "console/testing/sample_screen.h"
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

// The whole grid and one changed cell scaled smoothly into a window of this
// size (the sharp picture at the largest whole multiple, as the window keeps it).
void BM_ScaleSmoothly(benchmark::State& state) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  const bool oneCell = state.range(2) != 0;
  PixelRenderer renderer(benchFont());
  renderer.render(sampleProgramScreen(), kDefaultPalette, BlinkPhase::Shown);
  const PicturePlacement placement = placePicture(width, height, WindowScale::Smooth);
  const int sharpWidth = kGridWidth * placement.scale;
  std::vector<Pixel> sharp(static_cast<std::size_t>(sharpWidth * kGridHeight * placement.scale));
  copyMagnified(renderer.pixels(), GridRect{0, 0, kGridWidth, kGridHeight}, GridPlacement{placement.scale, 0, 0}, sharp,
                sharpWidth, kGridHeight * placement.scale);
  std::vector<Pixel> window(static_cast<std::size_t>(width * height));
  const GridRect area = oneCell ? shownRect(rectOf(CellSpan{12, 40, 40}), placement)
                                : GridRect{placement.left, placement.top, placement.width, placement.height};
  for (auto _ : state) {
    scaleSmoothly(sharp, placement, area, window, width);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_ScaleSmoothly)->Args({900, 600, 0})->Args({1920, 1080, 0})->Args({2560, 1440, 0})->Args({2560, 1440, 1});

}  // namespace
}  // namespace tunedeck

BENCHMARK_MAIN();
