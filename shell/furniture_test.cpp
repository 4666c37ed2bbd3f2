#include "shell/furniture.h"

#include <gtest/gtest.h>

#include <string>

#include "console/testing/test_backend.h"
#include "shell/testing/screen_checks.h"
#include "console/testing/console_probe.h"

namespace tunedeck {
namespace {

using testing::repeatedText;

const std::string kFrameRow = repeatedText("\xB0\xB1\xB2\xDB\xB2\xB1\xB0 ", 10);

// Dots in the odd columns 1-79, notes in the even ones to 78, a blank in 80.
std::string borderRow() { return repeatedText("\xF9\x0E", 39) + "\xF9 "; }

class FurnitureTest : public ::testing::Test {
 protected:
  // Starts from a screen no furniture uses, so untouched cells show.
  void SetUp() override {
    console.setColor(15, 7);
    console.cls();
  }

  TestBackend backend;
  Console console{backend};
};

TEST_F(FurnitureTest, FrameFillsEveryRowWithoutScrolling) {
  drawScreenFrame(console);
  const Screen& screen = console.screen();
  EXPECT_EQ(screen.rowCodes(1), borderRow());
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(screen.rowCodes(row), kFrameRow) << "row " << row;
  std::string bottom = borderRow();
  bottom.replace(25, 29, "(C) 2026 The TUNEDECK authors");
  EXPECT_EQ(screen.rowCodes(25), bottom);

  // clang-format off
  testing::expectColours(screen, {{1, 80, 2, 0}, {25, 80, 2, 0}, {1, 79, 6, 0}, {25, 79, 6, 0}, {25, 25, 6, 0},
                                  {25, 26, 6, 0}, {25, 54, 6, 0}, {25, 55, 6, 0}, {12, 40, 2, 0}});
  // clang-format on
  EXPECT_EQ(ConsoleProbe::foreground(console), 6);
  EXPECT_EQ(ConsoleProbe::background(console), 0);
}

TEST_F(FurnitureTest, BannerStaysInsideRowsThreeToSix) {
  drawScreenFrame(console);
  const Screen frame = console.screen();
  drawTitleBanner(console);
  const Screen& screen = console.screen();

  const std::string rule(38, '\xCD');
  EXPECT_EQ(screen.rowCodes(3, 20, 61), " \xC9" + rule + "\xBB ");
  EXPECT_EQ(screen.rowCodes(4, 20, 63),
            " \xBA  \x0E"
            "  TUNEDECK - PC music keyboard  "
            "\x0E  \xBA \xB1\xB0");
  EXPECT_EQ(screen.rowCodes(5, 20, 63), " \xC8" + rule + "\xBC \xB1\xB0");
  EXPECT_EQ(screen.rowCodes(6, 22, 63), repeatedText("\xB1\xB0 \xB0\xB1\xB2\xDB\xB2", 5) + "\xB1\xB0");

  // Row 3 beyond column 61, and row 6 left of column 22, keep the frame.
  for (const int column : {19, 62, 63, 64}) EXPECT_EQ(screen.at(3, column), frame.at(3, column)) << column;
  for (const int column : {20, 21, 64}) EXPECT_EQ(screen.at(6, column), frame.at(6, column)) << column;
  EXPECT_EQ(screen.rowCodes(7), frame.rowCodes(7));

  // The notes beside the title blink yellow; the shadow is dark blue on black.
  // clang-format off
  testing::expectColours(screen, {{3, 20, 6, 5}, {4, 23, 6, 5}, {4, 24, 14, 5, true}, {4, 25, 3, 5}, {4, 56, 3, 5},
                                  {4, 57, 14, 5, true}, {4, 58, 6, 5}, {4, 62, 0, 1}, {5, 61, 6, 5}, {5, 62, 0, 1},
                                  {6, 22, 0, 1}, {6, 63, 0, 1}});
  // clang-format on
}

TEST_F(FurnitureTest, PianoDrawsThreeOctavesAndItsShadow) {
  drawScreenFrame(console);
  const Screen frame = console.screen();
  drawPianoDecoration(console);
  const Screen& screen = console.screen();

  // One octave: white keys in full blocks, black keys two columns wide.
  const std::string upper = "\xDB\xDB  \xDB  \xDB\xDB\xDB\xDB  \xDB  \xDB  \xDB\xDB";
  const std::string middle = "\xDB\xDB\xDC\xDC\xDB\xDC\xDC\xDB\xDB\xDB\xDB\xDC\xDC\xDB\xDC\xDC\xDB\xDC\xDC\xDB\xDB";
  EXPECT_EQ(screen.rowCodes(8, 9, 72), repeatedText(upper, 3) + " ");
  EXPECT_EQ(screen.rowCodes(9, 9, 74), repeatedText(upper, 3) + " \xB0\xB1");
  EXPECT_EQ(screen.rowCodes(10, 9, 74), repeatedText(middle, 3) + " \xB0\xB1");
  EXPECT_EQ(screen.rowCodes(11, 9, 74), std::string(63, '\xDB') + " \xB0\xB1");
  EXPECT_EQ(screen.rowCodes(12, 9, 74), std::string(63, '\xDF') + " \xB0\xB1");
  EXPECT_EQ(screen.rowCodes(13, 11, 74), repeatedText("\xB2\xDB\xB2\xB1\xB0 \xB0\xB1", 8));

  // What the picture must leave alone.
  for (const int column : {8, 73, 74, 75}) EXPECT_EQ(screen.at(8, column), frame.at(8, column)) << column;
  for (const int column : {9, 10, 75}) EXPECT_EQ(screen.at(13, column), frame.at(13, column)) << column;
  EXPECT_EQ(screen.rowCodes(7), frame.rowCodes(7));
  EXPECT_EQ(screen.rowCodes(14), frame.rowCodes(14));

  // White keys in 3 on 1; the black keys and column 72 show the black background.
  // clang-format off
  testing::expectColours(screen, {{8, 9, 3, 1}, {8, 11, 3, 1}, {10, 32, 3, 1}, {12, 71, 3, 1}, {8, 72, 3, 1},
                                  {9, 73, 0, 1}, {13, 11, 0, 1}, {13, 74, 0, 1}});
  // clang-format on
  EXPECT_EQ(ConsoleProbe::foreground(console), 0);
  EXPECT_EQ(ConsoleProbe::background(console), 1);
}

struct RepaintCase {
  const char* name;
  void (*repaint)(Console&);
  int top, bottom, left, right;
};

class RepaintTest : public FurnitureTest, public ::testing::WithParamInterface<RepaintCase> {};

// The repainted area cannot be told from a freshly drawn frame, and nothing
// around it changes.
TEST_P(RepaintTest, RestoresTheFrameExactlyInItsArea) {
  const RepaintCase& area = GetParam();
  drawScreenFrame(console);
  const Screen frame = console.screen();
  console.setColor(15, 4);
  console.cls();
  const Screen scribbled = console.screen();

  area.repaint(console);
  const Screen& screen = console.screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = row >= area.top && row <= area.bottom && column >= area.left && column <= area.right;
      EXPECT_EQ(screen.at(row, column), inside ? frame.at(row, column) : scribbled.at(row, column))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(ConsoleProbe::foreground(console), 2);
  EXPECT_EQ(ConsoleProbe::background(console), 0);
}

INSTANTIATE_TEST_SUITE_P(Areas, RepaintTest,
                         ::testing::Values(RepaintCase{"Centre", clearCentreArea, 14, 21, 16, 63},
                                           RepaintCase{"Menu", clearMenuArea, 14, 23, 22, 69}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tunedeck
