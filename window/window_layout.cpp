/*
 * Works out where the grid picture lies in a window and fills pixel buffers to match, in integer
 * arithmetic and with no state kept between calls. A placement is computed first and then handed
 * to the copying functions. For a whole multiple, copyMagnified can write straight into the window
 * picture. For a smooth one it fills the sharp picture first, shownRect finds the window pixels a
 * change reaches, and scaleSmoothly blends those from the sharp picture, so the copy has to come
 * before the blend.
 */
#include "window/window_layout.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tunedeck {

// The smaller quotient decides: 1920x1080 gives min(3, 2) = 2, so a 1280x800 picture at left 320,
// top 140. In a window smaller than the grid the quotient is 0 and is raised to 1, and the
// negative margins become 0, which keeps the top left corner in view.
GridPlacement placeGrid(int windowWidth, int windowHeight) {
  const int scale = std::max(1, std::min(windowWidth / kGridWidth, windowHeight / kGridHeight));
  return GridPlacement{scale, std::max(0, (windowWidth - kGridWidth * scale) / 2),
                       std::max(0, (windowHeight - kGridHeight * scale) / 2)};
}

PicturePlacement placePicture(int windowWidth, int windowHeight, WindowScale how) {
  const GridPlacement whole = placeGrid(windowWidth, windowHeight);
  PicturePlacement shown{whole.scale, whole.left, whole.top, kGridWidth * whole.scale, kGridHeight * whole.scale};
  if (how == WindowScale::Whole) return shown;
  // The grid's shape, 16:10, as wide as the window or as high.
  int width = windowWidth;
  // Multiplying before dividing keeps the fraction until the end. For 1920x1080 the height comes
  // to 1200, too much, so the height becomes 1080 and the width 1728, placed at left 96, top 0.
  int height = windowWidth * kGridHeight / kGridWidth;
  if (height > windowHeight) {
    height = windowHeight;
    width = windowHeight * kGridWidth / kGridHeight;
  }
  // The sharp picture is only ever enlarged. A 600x400 window would ask for 600x375, less than the
  // grid at factor 1, so the whole placement is returned and the picture is cut off.
  if (width < shown.width || height < shown.height) return shown;
  return PicturePlacement{whole.scale, (windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

int openingScale(int usableWidth, int usableHeight) {
  return usableWidth >= 2 * kGridWidth && usableHeight >= 2 * kGridHeight ? 2 : 1;
}

// Rows and columns of a span count from 1 and last is included: row 2, columns 3 to 5, starts two
// glyphs across and one down and is three glyphs wide.
GridRect rectOf(const CellSpan& span) {
  return GridRect{(span.first - 1) * kGlyphWidth, (span.row - 1) * kGlyphHeight,
                  (span.last - span.first + 1) * kGlyphWidth, kGlyphHeight};
}

// Clips at the right and bottom edges only, so the placement's left and top must not be negative,
// and rect must lie within the grid.
void copyMagnified(std::span<const Pixel> grid, GridRect rect, const GridPlacement& placement, std::span<Pixel> window,
                   int windowWidth, int windowHeight) {
  const int scale = placement.scale;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const Pixel* source = grid.data() + static_cast<std::size_t>(y * kGridWidth);
    for (int repeat = 0; repeat < scale; ++repeat) {
      const int outY = placement.top + y * scale + repeat;
      // Output rows only move downwards, so once one is below the window all the rest are too.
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

namespace tunedeck {
namespace {

// Where a window pixel's centre falls in the sharp picture: the sharp pixel
// before it and the weight (0-256) of the one after.
struct Sample {
  int before;
  int after;
  int weight;
};

// Indices count from the picture's own edge, not the window's. With 1280 sharp pixels shown as
// 1728, pixel 1 gives position 156, a blend of sharp pixels 0 and 1 with weight 156, and pixel 2
// gives 346, sharp pixels 1 and 2 with weight 90.
std::vector<Sample> samples(int first, int count, int shownSize, int sharpSize) {
  std::vector<Sample> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) {
    // (i + 1/2) * sharp / shown - 1/2, in 256ths
    const long long position = (static_cast<long long>(2 * i + 1) * sharpSize * 256) / (2LL * shownSize) - 128;
    // The first window pixel's centre can fall ahead of the first sharp pixel's centre (-34 in the
    // same example), where there is nothing to blend with.
    const long long clamped = std::max(0LL, position);
    const int before = static_cast<int>(std::min<long long>(clamped / 256, sharpSize - 1));
    // At the far edge after equals before, so the weight no longer matters and no read passes the
    // last sharp pixel.
    result.push_back({before, std::min(before + 1, sharpSize - 1), static_cast<int>(clamped % 256)});
  }
  return result;
}

// Here a and b are the upper pair, c and d the lower, and wx and wy weigh b over a and the lower
// pair over the upper.
Pixel blend(Pixel a, Pixel b, Pixel c, Pixel d, int wx, int wy) {
  Pixel out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const auto channel = [shift](Pixel p) { return static_cast<int>((p >> shift) & 0xFF); };
    const int top = channel(a) * (256 - wx) + channel(b) * wx;
    const int bottom = channel(c) * (256 - wx) + channel(d) * wx;
    // The two weightings multiply to 65536, which the shift divides out, and adding half of that
    // rounds to nearest. Halfway between 0 and 255 gives 128.
    const int value = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    out |= static_cast<Pixel>(value) << shift;
  }
  return out;
}

}  // namespace

GridRect shownRect(GridRect gridRect, const PicturePlacement& placement) {
  const int sharpWidth = kGridWidth * placement.scale;
  const int sharpHeight = kGridHeight * placement.scale;
  // The sharp picture is at most twice as small as the shown one, so two
  // window pixels on each side hold every blend the change reaches.
  const auto span = [](int first, int size, int sharp, int shown) {
    // The start rounds down and the end up before the two extra pixels are added, and both are
    // held inside the picture. At 1280 to 1728, sharp pixels 16 to 32 become 21 to 44, widened to
    // 19 to 46.
    const int from = std::max(0, static_cast<int>(static_cast<long long>(first) * shown / sharp) - 2);
    const int to =
        std::min(shown, static_cast<int>((static_cast<long long>(first + size) * shown + sharp - 1) / sharp) + 2);
    return std::pair{from, to - from};
  };
  const auto [x, width] =
      span(gridRect.x * placement.scale, gridRect.width * placement.scale, sharpWidth, placement.width);
  const auto [y, height] =
      span(gridRect.y * placement.scale, gridRect.height * placement.scale, sharpHeight, placement.height);
  return GridRect{placement.left + x, placement.top + y, width, height};
}

// Does no clipping: windowRect must lie inside both the placed picture and the window, as a
// rectangle from shownRect does for a placement that fits the window.
void scaleSmoothly(std::span<const Pixel> sharp, const PicturePlacement& placement, GridRect windowRect,
                   std::span<Pixel> window, int windowWidth) {
  const int sharpWidth = kGridWidth * placement.scale;
  const int sharpHeight = kGridHeight * placement.scale;
  // Positions are worked out once per column and once per row, which keeps the divisions out of
  // the pixel loop.
  const std::vector<Sample> columns =
      samples(windowRect.x - placement.left, windowRect.width, placement.width, sharpWidth);
  const std::vector<Sample> rows =
      samples(windowRect.y - placement.top, windowRect.height, placement.height, sharpHeight);
  for (int row = 0; row < windowRect.height; ++row) {
    const Sample& v = rows[static_cast<std::size_t>(row)];
    const Pixel* above = sharp.data() + static_cast<std::size_t>(v.before) * static_cast<std::size_t>(sharpWidth);
    const Pixel* below = sharp.data() + static_cast<std::size_t>(v.after) * static_cast<std::size_t>(sharpWidth);
    Pixel* out = window.data() + static_cast<std::size_t>(windowRect.y + row) * static_cast<std::size_t>(windowWidth) +
                 static_cast<std::size_t>(windowRect.x);
    for (int column = 0; column < windowRect.width; ++column) {
      const Sample& h = columns[static_cast<std::size_t>(column)];
      out[column] = blend(above[h.before], above[h.after], below[h.before], below[h.after], h.weight, v.weight);
    }
  }
}

}  // namespace tunedeck
