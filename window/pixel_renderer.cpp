/*
 * Turns a text screen into pixels in two steps. The screen, palette and blink phase are first
 * flattened into a glyph code and two final colours per cell; then each cell is compared with the
 * one last drawn at its place and repainted only if it differs. shown_ and pixels_ therefore have
 * to change together, and valid_ stays false until a first pass has filled both.
 */
#include "window/pixel_renderer.h"

#include <optional>

namespace tunedeck {

void drawGlyph(std::vector<Pixel>& picture, int width, int x, int y, const GlyphRows& glyph, Pixel foreground,
               Pixel background) {
  for (int line = 0; line < kGlyphHeight; ++line) {
    Pixel* out = picture.data() + static_cast<std::size_t>((y + line) * width + x);
    const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
    // The top bit is the leftmost dot, so 0xF0 inks dots 0 to 3.
    for (int dot = 0; dot < kGlyphWidth; ++dot) out[dot] = (bits & (0x80 >> dot)) ? foreground : background;
  }
}

ShownCells shownCells(const Screen& screen, const Palette& palette, BlinkPhase phase) {
  std::array<Pixel, 16> colours{};
  for (std::size_t attribute = 0; attribute < colours.size(); ++attribute)
    colours[attribute] = pixelOf(egaColour(palette[attribute]));
  ShownCells cells;
  cells.reserve(static_cast<std::size_t>(kRows * kColumns));
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      // A hidden cell turns into a space but keeps its colours. Cells that don't blink come out
      // equal in both phases, so a phase change redraws none of them.
      cells.push_back({cell.blink && phase == BlinkPhase::Hidden ? std::uint8_t{32} : cell.code,
                       colours[cell.foreground % 16u], colours[cell.background % 8u]});
    }
  }
  return cells;
}

std::vector<Pixel> glyphIcon(const GlyphRows& glyph, Pixel foreground, Pixel background) {
  std::vector<Pixel> icon(static_cast<std::size_t>(kIconSize * kIconSize), background);
  constexpr int kLeft = (kIconSize - 2 * kGlyphWidth) / 2;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < 2 * kGlyphWidth; ++x) {
      // Halving both coordinates makes each glyph dot a 2x2 block.
      const bool inked = (glyph[static_cast<std::size_t>(y / 2)] & (0x80 >> (x / 2))) != 0;
      if (inked) icon[static_cast<std::size_t>(y * kIconSize + kLeft + x)] = foreground;
    }
  }
  return icon;
}

PixelRenderer::PixelRenderer(const Cp437Font& font)
    : font_(font), shown_(static_cast<std::size_t>(kRows * kColumns)),
      pixels_(static_cast<std::size_t>(kGridWidth * kGridHeight)) {}

void PixelRenderer::drawCell(int row, int column, const ShownCell& cell) {
  // A copy, so that the cursor lines don't end up in the font.
  GlyphRows glyph = font_.glyphs[cell.code];
  if (cell.cursor) glyph[kGlyphHeight - 2] = glyph[kGlyphHeight - 1] = 0xFF;
  drawGlyph(pixels_, kGridWidth, (column - 1) * kGlyphWidth, (row - 1) * kGlyphHeight, glyph, cell.foreground,
            cell.background);
}

std::vector<CellSpan> PixelRenderer::render(const Screen& screen, const Palette& palette, BlinkPhase phase) {
  return render(shownCells(screen, palette, phase));
}

std::vector<CellSpan> PixelRenderer::render(const ShownCells& cells) {
  std::vector<CellSpan> changed;
  for (int row = 1; row <= kRows; ++row) {
    std::optional<CellSpan> span;
    for (int column = 1; column <= kColumns; ++column) {
      const auto index = static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
      const ShownCell& wanted = cells[index];
      if (valid_ && shown_[index] == wanted) continue;
      shown_[index] = wanted;
      drawCell(row, column, wanted);
      // One span covers all changes of a row: cells 10 and 20 give 10-20, though the cells between
      // aren't redrawn.
      if (span)
        span->last = column;
      else
        span = CellSpan{row, column, column};
    }
    if (span) changed.push_back(*span);
  }
  valid_ = true;
  return changed;
}

}  // namespace tunedeck
