// Where the grid sits in a window of any size, and its magnified copy.
#include "window/window_layout.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

// Pins down with fixed numbers how a 640 by 400 pixel grid is placed in a window, scaled into it
// and repainted in part. Placement cases are tables of window sizes with expected offsets. Scaling
// cases paint plain pixel vectors, so no window has to be opened. The smooth cases take their
// placement from placePicture and hand it to scaleSmoothly, so an error in the first can also show
// up in the second.
TEST(PlaceGrid, TakesTheLargestWholeFactorAndCentres) {
  const struct {
    int width, height;
    // Expected is factor, left, top. The smaller of the two whole quotients wins: 3840x2160 gives
    // 6 across but 5 down, so 5, with margins (3840-3200)/2 = 320 and (2160-2000)/2 = 80. One
    // column short, 1279 falls back to factor 1. A window smaller than the grid keeps factor 1 and
    // offsets of 0, not negative ones.
    GridPlacement expected;
  } cases[] = {
      {640, 400, {1, 0, 0}},    {1280, 800, {2, 0, 0}},  {1300, 850, {2, 10, 25}}, {1279, 800, {1, 319, 200}},
      {2000, 800, {2, 360, 0}}, {1920, 1200, {3, 0, 0}}, {500, 300, {1, 0, 0}},    {3840, 2160, {5, 320, 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(placeGrid(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(PlacePicture, FillsTheWindowsWidthOrHeightInTheGridsShape) {
  const struct {
    int width, height;
    WindowScale how;
    // Expected is scale, left, top, width, height. For 900x600 the width limits: 900*400/640 =
    // 562.5 is cut to 562, leaving (600-562)/2 = 19 above. The scale stays a whole number, the
    // size of the sharp picture that is then stretched.
    PicturePlacement expected;
  } cases[] = {
      {900, 600, WindowScale::Smooth, {1, 0, 19, 900, 562}},
      {1500, 900, WindowScale::Smooth, {2, 30, 0, 1440, 900}},
      {1300, 850, WindowScale::Smooth, {2, 0, 19, 1300, 812}},
      {1280, 800, WindowScale::Smooth, {2, 0, 0, 1280, 800}},
      {1920, 1200, WindowScale::Smooth, {3, 0, 0, 1920, 1200}},
      {500, 300, WindowScale::Smooth, {1, 0, 0, 640, 400}},
      {900, 600, WindowScale::Whole, {1, 130, 100, 640, 400}},
      {1500, 900, WindowScale::Whole, {2, 110, 50, 1280, 800}},
  };
  for (const auto& c : cases) {
    const PicturePlacement placed = placePicture(c.width, c.height, c.how);
    EXPECT_EQ(placed, c.expected) << c.width << "x" << c.height << " " << placed.left << "," << placed.top << " "
                                  << placed.width << "x" << placed.height;
  }
  // At 1280x800 the picture is exactly twice the grid, so even Smooth mode has nothing to blend.
  EXPECT_FALSE(placePicture(1280, 800, WindowScale::Smooth).smooth());
  EXPECT_TRUE(placePicture(900, 600, WindowScale::Smooth).smooth());
}

// A sharp picture of the grid's size with a white left half and a black right half.
std::vector<Pixel> halvesPicture(int scale) {
  const int width = kGridWidth * scale;
  std::vector<Pixel> sharp(static_cast<std::size_t>(width * kGridHeight * scale), 0);
  // The remainder of the index by the width is the column, so every row gets the same edge in its
  // middle.
  for (std::size_t i = 0; i < sharp.size(); ++i)
    if (static_cast<int>(i % static_cast<std::size_t>(width)) < width / 2) sharp[i] = 0xFFFFFF;
  return sharp;
}

TEST(ScaleSmoothly, KeepsColoursAndSoftensAnEdgeByAtMostOnePixel) {
  for (const PicturePlacement placement :
       {placePicture(900, 600, WindowScale::Smooth), placePicture(1500, 900, WindowScale::Smooth)}) {
    const int windowWidth = placement.left * 2 + placement.width;
    // The fill is deliberately not a grey: a picture pixel left unpainted fails the grey check
    // below, and the margin can be recognised as untouched.
    std::vector<Pixel> window(static_cast<std::size_t>(windowWidth * placement.height), 0x123456);
    const GridRect all{placement.left, 0, placement.width, placement.height};
    scaleSmoothly(halvesPicture(placement.scale), placement, all, window, windowWidth);
    for (int y : {0, placement.height / 2, placement.height - 1}) {
      const Pixel* row = window.data() + static_cast<std::size_t>(y * windowWidth + placement.left);
      int blended = 0;
      for (int x = 0; x < placement.width; ++x) {
        const Pixel p = row[x];
        // The red part is shifted but not masked, so a stray bit above the 24 colour bits fails
        // too.
        const bool grey = (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == (p >> 16);
        ASSERT_TRUE(grey) << x << ": " << std::hex << p;
        if (p != 0 && p != 0xFFFFFF) ++blended;
        if (x > 0) {
          // With equal channels, comparing whole pixel values compares brightness.
          EXPECT_LE(p, row[x - 1]) << "white, then grey, then black, at " << x;
        }
      }
      EXPECT_LE(blended, 2) << "row " << y << " at scale " << placement.scale;
      EXPECT_EQ(row[0], 0xFFFFFFu);
      EXPECT_EQ(row[placement.width - 1], 0u);
    }
    // Only the 1500x900 case gets here, with a left margin of 30; at 900x600 the picture spans the
    // full width.
    if (placement.left > 0) {
      EXPECT_EQ(window[0], 0x123456u) << "the margin is left as it was";
    }
  }
}

// Scaling only what a change reaches gives the picture scaling all of it gives.
TEST(ShownRect, HoldsEveryWindowPixelAChangedCellReaches) {
  for (const PicturePlacement placement :
       {placePicture(900, 600, WindowScale::Smooth), placePicture(1500, 900, WindowScale::Smooth),
        placePicture(1300, 850, WindowScale::Smooth)}) {
    const int windowWidth = placement.left * 2 + placement.width;
    const int windowHeight = placement.top * 2 + placement.height;
    const int sharpWidth = kGridWidth * placement.scale;
    std::vector<Pixel> sharp(static_cast<std::size_t>(sharpWidth * kGridHeight * placement.scale), 0x0000AA);
    std::vector<Pixel> window(static_cast<std::size_t>(windowWidth * windowHeight), 0);
    scaleSmoothly(sharp, placement, GridRect{placement.left, placement.top, placement.width, placement.height}, window,
                  windowWidth);
    // The spans include the grid's first and last cells, where the reached area meets the
    // picture's border, and a run of three in between.
    for (const CellSpan span : {CellSpan{1, 1, 1}, CellSpan{7, 33, 35}, CellSpan{25, 80, 80}}) {
      const GridRect cells = rectOf(span);
      // Cell rectangles are in grid pixels, so both axes are multiplied by the scale to address
      // the sharp picture.
      for (int y = cells.y * placement.scale; y < (cells.y + cells.height) * placement.scale; ++y)
        for (int x = cells.x * placement.scale; x < (cells.x + cells.width) * placement.scale; ++x)
          sharp[static_cast<std::size_t>(y * sharpWidth + x)] = 0xFFFF55;
      // Starts from the picture before the change, so a pixel that shownRect misses keeps its old
      // colour and differs from the full repaint.
      std::vector<Pixel> partly = window;
      scaleSmoothly(sharp, placement, shownRect(cells, placement), partly, windowWidth);
      std::vector<Pixel> wholly = window;
      scaleSmoothly(sharp, placement, GridRect{placement.left, placement.top, placement.width, placement.height},
                    wholly, windowWidth);
      EXPECT_EQ(partly, wholly) << "row " << span.row << " columns " << span.first << "-" << span.last << " at "
                                << placement.width << "x" << placement.height;
      // The sharp picture keeps the changed cells, so the next span must start from a window that
      // already shows them.
      window = wholly;
    }
  }
}

// Both dimensions must fit 1280x800: a single missing row, at 799, brings the scale down to 1.
TEST(OpeningScale, IsTwoWhereTheDisplayHoldsTwiceTheGrid) {
  EXPECT_EQ(openingScale(1920, 1080), 2);
  EXPECT_EQ(openingScale(1280, 800), 2);
  EXPECT_EQ(openingScale(1280, 799), 1);
  EXPECT_EQ(openingScale(1024, 768), 1);
}

TEST(CopyMagnified, RepeatsEachPixelScaleTimesInBothDirections) {
  std::vector<Pixel> grid(static_cast<std::size_t>(kGridWidth * kGridHeight), 0);
  grid[0] = 1;
  grid[1] = 2;
  // One full grid width further on is the first pixel of the second row. Distinct values to the
  // right and below would reveal swapped axes.
  grid[kGridWidth] = 3;
  const int width = 10;
  const int height = 8;
  std::vector<Pixel> window(static_cast<std::size_t>(width * height), 9);
  // Two by two pixels at factor 3 fill a 6x6 block from column 1, row 1; the surrounding 9s must
  // survive.
  copyMagnified(grid, GridRect{0, 0, 2, 2}, GridPlacement{3, 1, 1}, window, width, height);
  // clang-format off
  const std::vector<Pixel> expected{
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 1, 1, 1, 2, 2, 2, 9, 9, 9,
    9, 1, 1, 1, 2, 2, 2, 9, 9, 9,
    9, 1, 1, 1, 2, 2, 2, 9, 9, 9,
    9, 3, 3, 3, 0, 0, 0, 9, 9, 9,
    9, 3, 3, 3, 0, 0, 0, 9, 9, 9,
    9, 3, 3, 3, 0, 0, 0, 9, 9, 9,
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
  };
  // clang-format on
  EXPECT_EQ(window, expected);
}

TEST(CopyMagnified, StopsAtTheWindowsEdges) {
  std::vector<Pixel> grid(static_cast<std::size_t>(kGridWidth * kGridHeight), 5);
  std::vector<Pixel> window(4 * 3, 0);
  // The cell would cover 16x32 pixels at factor 2, but the vector holds just 4x3, so copying
  // without clipping would write past its end.
  copyMagnified(grid, GridRect{0, 0, 8, 16}, GridPlacement{2, 0, 0}, window, 4, 3);
  EXPECT_EQ(window, std::vector<Pixel>(12, 5));
}

// Rows and columns count from 1 and the last column is included: columns 3 to 5 start at (3-1)*8 =
// 16 and are 3*8 = 24 wide, and row 2 starts at 16.
TEST(RectOf, CoversTheCellsOfASpan) {
  const GridRect rect = rectOf(CellSpan{2, 3, 5});
  EXPECT_EQ(rect.x, 16);
  EXPECT_EQ(rect.y, 16);
  EXPECT_EQ(rect.width, 24);
  EXPECT_EQ(rect.height, 16);
}

}  // namespace
}  // namespace tunedeck
