#pragma once
// Draws the screen model into pixels: 80x25 cells of 8x16, each glyph of the
// code page 437 font in its foreground over its background, in the palette's
// exact colours. Pure: it keeps the picture and says which cells changed.

#include <cstdint>
#include <vector>

#include "console/console_backend.h"
#include "console/screen.h"
#include "window/cp437_font.h"

namespace tunedeck {

inline constexpr int kGridWidth = kColumns * kGlyphWidth;  // 640
inline constexpr int kGridHeight = kRows * kGlyphHeight;   // 400

// A pixel as 0x00RRGGBB.
using Pixel = std::uint32_t;

constexpr Pixel pixelOf(Rgb colour) {
  return static_cast<Pixel>(colour.red) << 16 | static_cast<Pixel>(colour.green) << 8 | colour.blue;
}

// Changed cells of one row, columns first to last (1-based, as the model).
struct CellSpan {
  int row;
  int first;
  int last;
  friend bool operator==(const CellSpan&, const CellSpan&) = default;
};

// What one cell shows: a code page 437 glyph in two colours.
struct ShownCell {
  std::uint8_t code = 32;
  Pixel foreground = 0;
  Pixel background = 0;
  // A terminal's cursor: the cell's two bottom lines in its foreground, as
  // the PC's text cursor (the programs' own screens never show it).
  bool cursor = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// The cells of a frame, row after row.
using ShownCells = std::vector<ShownCell>;

// What the screen shows in the palette's colours and the blink phase.
ShownCells shownCells(const Screen& screen, const Palette& palette, BlinkPhase phase);

class PixelRenderer {
 public:
  explicit PixelRenderer(const Cp437Font& font);

  // Brings the picture to this frame and returns the cells it changed, none
  // when it shows the frame already. Blinking cells show only their
  // background in the hidden phase.
  std::vector<CellSpan> render(const Screen& screen, const Palette& palette, BlinkPhase phase);
  // The same for cells given with their colours (kRows x kColumns of them).
  std::vector<CellSpan> render(const ShownCells& cells);

  // The next frame draws every cell (the picture was drawn over).
  void invalidate() { valid_ = false; }

  // kGridWidth x kGridHeight pixels, row after row.
  const std::vector<Pixel>& pixels() const { return pixels_; }

 private:
  void drawCell(int row, int column, const ShownCell& cell);

  const Cp437Font& font_;
  bool valid_ = false;
  ShownCells shown_;
  std::vector<Pixel> pixels_;
};

// Draws one glyph's cell into a picture of the given width in pixels, its top
// left pixel at (x, y). For the renderer and for drawing a test's expectation.
void drawGlyph(std::vector<Pixel>& picture, int width, int x, int y, const GlyphRows& glyph, Pixel foreground,
               Pixel background);

// The window's icon: a glyph magnified twice, 16x32, in the middle of a
// square of kIconSize pixels.
inline constexpr int kIconSize = 32;
std::vector<Pixel> glyphIcon(const GlyphRows& glyph, Pixel foreground, Pixel background);

}  // namespace tunedeck
