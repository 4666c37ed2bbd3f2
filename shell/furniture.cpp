#include "shell/furniture.h"

#include <string>
#include <string_view>

#include "console/drawing.h"

namespace tunedeck {
namespace {

// The whole screen's background: column c shows character (c - 1) mod 8.
// The other shade strings are this pattern started at other columns, so
// drawn in 2 on 0 they restore the background exactly.
constexpr std::string_view kFramePattern = "\xB0\xB1\xB2\xDB\xB2\xB1\xB0 ";   // from column 1
constexpr std::string_view kCentrePattern = " \xB0\xB1\xB2\xDB\xB2\xB1\xB0";  // from column 16
constexpr std::string_view kBannerShade = "\xB1\xB0 \xB0\xB1\xB2\xDB\xB2";    // from column 22
constexpr std::string_view kPianoShade = "\xB2\xDB\xB2\xB1\xB0 \xB0\xB1";     // row 13 from column 11

constexpr std::string_view kFrameDot = "\xF9";   // ∙
constexpr std::string_view kFrameNote = "\x0E";  // ♫
constexpr std::string_view kShadowEnd = "\xB1\xB0";
constexpr std::string_view kFullBlock = "\xDB";
constexpr std::string_view kUpperHalf = "\xDF";
constexpr std::string_view kLowerHalves = "\xDC\xDC";

// The frame's own colours, also those of every repaint of its background.
constexpr int kShadeForeground = 2;
constexpr int kShadeBackground = 0;

// Banner colours: a dark yellow box on dark purple, the title in white,
// the notes beside it blinking yellow, its shadow dark blue on black.
constexpr int kBannerForeground = 6;
constexpr int kBannerBackground = 5;
constexpr int kBannerTitleForeground = 3;
constexpr int kBlinkingYellow = 30;
constexpr int kShadowForeground = 0;
constexpr int kShadowBackground = 1;

// Each octave of the piano is 21 columns: seven white keys of three columns;
// the black keys are two columns wide at these offsets from its left column.
constexpr int kOctaveLefts[] = {9, 30, 51};
constexpr int kOctaveWidth = 21;
constexpr int kBlackKeyOffsets[] = {2, 5, 11, 14, 17};
constexpr int kWhiteKeyColour = 3;
constexpr int kBlackKeyColour = 1;

void drawFrameBorder(Console& console) {
  console.setColor(6, 0);
  for (int column = 1; column <= 77; column += 2) {
    console.locate(1, column);
    console.print(kFrameDot);
    console.print(kFrameNote);
    console.locate(25, column);
    console.print(kFrameDot);
    console.print(kFrameNote);
  }
  // The dot of column 79 on both rows; column 80 keeps the pattern's blank.
  console.print(kFrameDot);
  console.locate(1, 79);
  console.printLine(kFrameDot);
}

void drawPianoOctave(Console& console, int left) {
  console.setColor(kWhiteKeyColour, kBlackKeyColour);
  for (int column = left; column < left + kOctaveWidth; ++column) {
    for (int row = 8; row <= 11; ++row) {
      console.locate(row, column);
      console.printLine(kFullBlock);
    }
  }
  for (const int offset : kBlackKeyOffsets) {
    for (int row = 8; row <= 9; ++row) {
      console.locate(row, left + offset);
      console.printLine("  ");
    }
    // The black keys end half-way down row 10.
    console.locate(10, left + offset);
    console.printLine(kLowerHalves);
  }
  // The white keys end half-way down row 12.
  for (int column = left; column < left + kOctaveWidth; ++column) {
    console.locate(11, column);
    console.print(kFullBlock);
    console.locate(12, column);
    console.print(kUpperHalf);
  }
}

}  // namespace

void drawScreenFrame(Console& console) {
  console.setColor(kShadeForeground, kShadeBackground);
  // The prints ending in column 80 leave the wrap pending, so nothing scrolls.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 73; column += 8) {
      console.locate(row, column);
      console.print(kFramePattern);
    }
  }
  drawFrameBorder(console);
  console.locate(25, 26);
  console.print(kCreditLine);
}

void drawTitleBanner(Console& console) {
  console.setColor(std::nullopt, kBannerBackground);
  console.locate(3, 20);
  console.setColor(kBannerForeground, std::nullopt);
  console.print(std::string(" ") + box::kDoubleTopLeft + repeated(box::kDoubleHorizontal, 38) + box::kDoubleTopRight +
                " ");

  console.locate(4, 20);
  console.setColor(kBannerForeground, kBannerBackground);
  console.print(std::string(" ") + box::kDoubleVertical + "  ");
  console.setColor(kBlinkingYellow, std::nullopt);
  console.print(kFrameNote);
  console.setColor(kBannerTitleForeground, std::nullopt);
  console.print(kBannerTitle);
  console.setColor(kBlinkingYellow, std::nullopt);
  console.print(kFrameNote);
  console.setColor(kBannerForeground, std::nullopt);
  console.print(std::string("  ") + box::kDoubleVertical + " ");
  console.setColor(kShadowForeground, kShadowBackground);
  console.print(kShadowEnd);

  console.locate(5, 20);
  console.setColor(kBannerForeground, kBannerBackground);
  console.print(std::string(" ") + box::kDoubleBottomLeft + repeated(box::kDoubleHorizontal, 38) +
                box::kDoubleBottomRight + " ");
  console.setColor(kShadowForeground, kShadowBackground);
  console.print(kShadowEnd);

  console.locate(6, 22);
  console.print(repeated(kBannerShade, 5));
  console.print(kShadowEnd);
}

void drawPianoDecoration(Console& console) {
  for (const int left : kOctaveLefts) drawPianoOctave(console, left);
  // A black column right of the last octave, still in the white keys' colours.
  for (int row = 8; row <= 13; ++row) {
    console.locate(row, 72);
    console.print(" ");
  }
  console.locate(13, 11);
  console.setColor(kShadowForeground, kShadowBackground);
  console.print(repeated(kPianoShade, 8));
  for (int row = 9; row <= 12; ++row) {
    console.locate(row, 73);
    console.print("\xB0\xB1");
  }
}

void clearCentreArea(Console& console) {
  console.setColor(kShadeForeground, kShadeBackground);
  for (int row = 14; row <= 21; ++row) {
    console.locate(row, 16);
    console.print(repeated(kCentrePattern, 6));
  }
}

void clearMenuArea(Console& console) {
  console.setColor(kShadeForeground, kShadeBackground);
  for (int row = 14; row <= 23; ++row) {
    console.locate(row, 22);
    console.printLine(repeated(kBannerShade, 6));
  }
}

void drawFurniture(Console& console) {
  drawScreenFrame(console);
  drawTitleBanner(console);
  drawPianoDecoration(console);
}

}  // namespace tunedeck
