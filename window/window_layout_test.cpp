// Where the grid sits in a window of any size, and its magnified copy.
#include "window/window_layout.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

TEST(PlaceGrid, TakesTheLargestWholeFactorAndCentres) {
  const struct {
    int width, height;
    GridPlacement expected;
  } cases[] = {
      {640, 400, {1, 0, 0}},   {1280, 800, {2, 0, 0}},  {1300, 850, {2, 10, 25}},
      {1279, 800, {1, 319, 200}}, {2000, 800, {2, 360, 0}}, {1920, 1200, {3, 0, 0}},
      {500, 300, {1, 0, 0}},   {3840, 2160, {5, 320, 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(placeGrid(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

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
  grid[kGridWidth] = 3;
  const int width = 10;
  const int height = 8;
  std::vector<Pixel> window(static_cast<std::size_t>(width * height), 9);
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
  copyMagnified(grid, GridRect{0, 0, 8, 16}, GridPlacement{2, 0, 0}, window, 4, 3);
  EXPECT_EQ(window, std::vector<Pixel>(12, 5));
}

TEST(RectOf, CoversTheCellsOfASpan) {
  const GridRect rect = rectOf(CellSpan{2, 3, 5});
  EXPECT_EQ(rect.x, 16);
  EXPECT_EQ(rect.y, 16);
  EXPECT_EQ(rect.width, 24);
  EXPECT_EQ(rect.height, 16);
}

}  // namespace
}  // namespace tunedeck
