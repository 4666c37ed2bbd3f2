#include "window/window_layout.h"

#include <algorithm>

namespace tunedeck {

GridPlacement placeGrid(int windowWidth, int windowHeight) {
  const int scale = std::max(1, std::min(windowWidth / kGridWidth, windowHeight / kGridHeight));
  return GridPlacement{scale, std::max(0, (windowWidth - kGridWidth * scale) / 2),
                       std::max(0, (windowHeight - kGridHeight * scale) / 2)};
}

int openingScale(int usableWidth, int usableHeight) {
  return usableWidth >= 2 * kGridWidth && usableHeight >= 2 * kGridHeight ? 2 : 1;
}

GridRect rectOf(const CellSpan& span) {
  return GridRect{(span.first - 1) * kGlyphWidth, (span.row - 1) * kGlyphHeight,
                  (span.last - span.first + 1) * kGlyphWidth, kGlyphHeight};
}

void copyMagnified(std::span<const Pixel> grid, GridRect rect, const GridPlacement& placement,
                   std::span<Pixel> window, int windowWidth, int windowHeight) {
  const int scale = placement.scale;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const Pixel* source = grid.data() + static_cast<std::size_t>(y * kGridWidth);
    for (int repeat = 0; repeat < scale; ++repeat) {
      const int outY = placement.top + y * scale + repeat;
      if (outY >= windowHeight) return;
      Pixel* out = window.data() + static_cast<std::size_t>(outY * windowWidth);
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        const int outX = placement.left + x * scale;
        for (int dot = 0; dot < scale && outX + dot < windowWidth; ++dot) out[outX + dot] = source[x];
      }
    }
  }
}

}  // namespace tunedeck
