// The grid in pixels: glyphs in the palette's exact colours, blinking by
// phase, and only the changed cells drawn again.
#include "window/pixel_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tunedeck {
namespace {

// A font whose every glyph is a left half column, except "X", a top row.
Cp437Font stripeFont() {
  Cp437Font font;
  for (GlyphRows& glyph : font.glyphs) glyph.fill(0xF0);
  // Blank cells have to show background only, or the tests couldn't tell a neighbour's pixels from
  // the cell's own.
  font.glyphs[32].fill(0x00);
  font.glyphs['X'].fill(0x00);
  font.glyphs['X'][0] = 0xFF;
  return font;
}

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, in the namespace of CellSpan itself.
void PrintTo(const CellSpan& span, std::ostream* out) {
  *out << "row " << span.row << " columns " << span.first << "-" << span.last;
}

namespace {

Pixel at(const PixelRenderer& renderer, int x, int y) {
  return renderer.pixels()[static_cast<std::size_t>(y * kGridWidth + x)];
}

class PixelRendering : public ::testing::Test {
 protected:
  // Declared before the renderer, which keeps a reference to it.
  Cp437Font font = stripeFont();
  PixelRenderer renderer{font};
  Screen screen;
};

TEST_F(PixelRendering, DrawsEachGlyphInItsCellInThePalettesColours) {
  // Row 3, column 5: "A" in attribute 14 on 1, the default palette: 62 and 1.
  screen.at(3, 5) = Cell{'A', 14, 1, false};
  const std::vector<CellSpan> changed = renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  // Nothing counts as drawn yet, so every cell is painted and each of the 25 rows gives one span.
  EXPECT_EQ(changed.size(), 25u) << "the first frame draws every row";
  const int left = 4 * 8;
  const int top = 2 * 16;
  for (int y = top; y < top + 16; ++y) {
    EXPECT_EQ(at(renderer, left, y), 0xFFFF55u) << "foreground, EGA 62";
    EXPECT_EQ(at(renderer, left + 3, y), 0xFFFF55u);
    // 0xF0 inks dots 0 to 3, so the background begins at dot 4.
    EXPECT_EQ(at(renderer, left + 4, y), 0x0000AAu) << "background, EGA 1";
    EXPECT_EQ(at(renderer, left + 7, y), 0x0000AAu);
  }
  EXPECT_EQ(at(renderer, left - 1, top), 0x000000u) << "the blank beside it, background 0";
  EXPECT_EQ(at(renderer, left + 8, top), 0x000000u);
}

TEST_F(PixelRendering, ShowsTheProgramPalettesColours) {
  Palette palette = kDefaultPalette;
  palette[0] = 8;  // dark blue
  palette[6] = 6;  // dark yellow
  screen.at(1, 1) = Cell{'X', 6, 0, false};
  renderer.render(screen, palette, BlinkPhase::Shown);
  EXPECT_EQ(at(renderer, 0, 0), 0xAAAA00u);
  EXPECT_EQ(at(renderer, 0, 1), 0x000055u);
  // Pixel (100, 100) lies in row 7, column 13, which the test never writes.
  EXPECT_EQ(at(renderer, 100, 100), 0x000055u) << "every blank cell shows background 0";
}

TEST_F(PixelRendering, BlinkingCellsShowOnlyTheirBackgroundInTheHiddenPhase) {
  screen.at(1, 1) = Cell{'A', 7, 4, true};
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  EXPECT_EQ(at(renderer, 0, 5), 0xAAAAAAu);
  const std::vector<CellSpan> changed = renderer.render(screen, kDefaultPalette, BlinkPhase::Hidden);
  EXPECT_EQ(changed, (std::vector<CellSpan>{{1, 1, 1}}));
  EXPECT_EQ(at(renderer, 0, 5), 0xAA0000u);
}

TEST_F(PixelRendering, DrawsOnlyWhatChanged) {
  renderer.render(screen, kDefaultPalette, BlinkPhase::Shown);
  EXPECT_TRUE(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown).empty());
  EXPECT_TRUE(renderer.render(screen, kDefaultPalette, BlinkPhase::Hidden).empty()) << "nothing blinks";

  screen.at(7, 10) = Cell{'A', 12, 0, false};
  screen.at(7, 20) = Cell{'A', 12, 0, false};
  screen.at(25, 80) = Cell{'A', 12, 0, false};
  // The two changes in row 7 share one span; row 25 gets its own.
  EXPECT_EQ(renderer.render(screen, kDefaultPalette, BlinkPhase::Shown),
            (std::vector<CellSpan>{{7, 10, 20}, {25, 80, 80}}));

  // A palette change redraws the cells of that attribute, and only those.
  Palette palette = kDefaultPalette;
  // The screen stays the same, but the renderer compares final colours and not attribute numbers,
  // so the three cells in attribute 12 differ.
  palette[12] = 63;
  EXPECT_EQ(renderer.render(screen, palette, BlinkPhase::Shown), (std::vector<CellSpan>{{7, 10, 20}, {25, 80, 80}}));

  renderer.invalidate();
  EXPECT_EQ(renderer.render(screen, palette, BlinkPhase::Shown).size(), 25u);
}

TEST_F(PixelRendering, DrawsATerminalsCursorAsTheCellsTwoBottomLines) {
  // Code 32 is blank in this font, so any foreground pixel has to come from the cursor.
  ShownCells cells(static_cast<std::size_t>(kRows * kColumns), ShownCell{32, 0xAAAAAA, 0x000000, false});
  cells[0].cursor = true;
  renderer.render(cells);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(at(renderer, x, 13), 0x000000u);
    EXPECT_EQ(at(renderer, x, 14), 0xAAAAAAu);
    EXPECT_EQ(at(renderer, x, 15), 0xAAAAAAu);
    EXPECT_EQ(at(renderer, x + 8, 15), 0x000000u) << "the next cell has none";
  }
}

TEST(GlyphIcon, IsTheGlyphTwiceAsLargeInTheMiddle) {
  GlyphRows glyph{};
  glyph[0] = 0x80;
  glyph[15] = 0x01;
  const std::vector<Pixel> icon = glyphIcon(glyph, 1, 0);
  ASSERT_EQ(icon.size(), 32u * 32u);
  for (const auto& [x, y] : {std::pair{8, 0}, {9, 0}, {8, 1}, {9, 1}, {22, 30}, {23, 31}}) {
    EXPECT_EQ(icon[static_cast<std::size_t>(y * 32 + x)], 1u) << x << "," << y;
  }
  // Two dots of 2x2 pixels each; a larger count would mean stray ink elsewhere.
  EXPECT_EQ(std::count(icon.begin(), icon.end(), 1u), 8);
}

TEST(DrawGlyph, FillsEightBySixteenPixelsAtThePlaceGiven) {
  GlyphRows glyph{};
  glyph[0] = 0x80;
  glyph[15] = 0x01;
  // The 7 is neither foreground nor background, so it marks pixels the call left alone.
  std::vector<Pixel> picture(20 * 20, 7);
  // The cell covers x 2 to 9 and y 3 to 18, which leaves a border on all sides of the 20x20
  // picture.
  drawGlyph(picture, 20, 2, 3, glyph, 1, 0);
  EXPECT_EQ(picture[3 * 20 + 2], 1u);
  EXPECT_EQ(picture[3 * 20 + 3], 0u);
  EXPECT_EQ(picture[18 * 20 + 9], 1u);
  EXPECT_EQ(picture[18 * 20 + 10], 7u) << "right of the cell untouched";
  EXPECT_EQ(picture[19 * 20 + 9], 7u) << "below the cell untouched";
}

}  // namespace
}  // namespace tunedeck
