/*
 * Judges a window's pixels against what a terminal holds, and reads text back out of them.
 * cellsPicture draws the expected 640x400 grid from the terminal's cells; showsTheCellsOf compares
 * it with a window magnified by a whole factor, and showsScaled compares a grid picture with a
 * window stretched smoothly. rowCodes goes the other way, from pixels to character codes, and
 * showsText searches its rows. Drawing and reading share one font, loaded on first use. Rows and
 * columns count from 1 and pixels from 0, hence the row - 1 and column - 1 in the sums.
 */
#include "tests/window/window_screen.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace tunedeck::xtest {
namespace {

// Packs a colour into the layout Picture holds, so that colours compare as plain integers: red
// 0xAA, green 0x55, blue 0x00 gives 0xAA5500.
std::uint32_t pixelOf(Rgb colour) {
  return static_cast<std::uint32_t>(colour.red) << 16 | static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

// The leftmost pixel is the top bit of a row's byte: x = 0 tests 0x80 and x = 7 tests 0x01.
// Neither index is checked, so x must be 0 to 7 and y a row of the glyph.
bool inked(const GlyphRows& glyph, int x, int y) { return (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0; }

// The picture's pixel at a grid pixel (all scale x scale of them must agree).
std::optional<std::uint32_t> gridPixel(const Picture& picture, Placement placement, int x, int y) {
  // Picture::at does no range check, so the caller must know that the whole block lies in the
  // picture. With scale 2 and left 10, grid column 3 covers window columns 16 and 17.
  const std::uint32_t first = picture.at(placement.left + x * placement.scale, placement.top + y * placement.scale);
  for (int dy = 0; dy < placement.scale; ++dy)
    for (int dx = 0; dx < placement.scale; ++dx)
      if (picture.at(placement.left + x * placement.scale + dx, placement.top + y * placement.scale + dy) != first)
        return std::nullopt;
  return first;
}

std::string hex(std::uint32_t pixel) {
  // Six digits and the closing zero fit, as the pixels here use 24 bits.
  char text[8];
  std::snprintf(text, sizeof text, "%06X", pixel);
  return text;
}

}  // namespace

const Cp437Font& vgaFont() {
  // Loaded once, at the first call. A failed load throws and leaves the static unset, so the next
  // call tries again.
  static const Cp437Font font = [] {
    std::string why;
    std::optional<Cp437Font> loaded = loadCp437Font(kConsoleFontFolder, why);
    if (!loaded) throw std::runtime_error(why);
    return *loaded;
  }();
  return font;
}

Picture cellsPicture(const pty::PtySession& terminal) {
  Picture picture{640, 400, std::vector<std::uint32_t>(640 * 400, 0)};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const pty::TerminalCell cell = terminal.cell(row, column);
      const GlyphRows& glyph = vgaFont().glyphs[cell.cp437.value_or('?')];
      std::uint32_t foreground = pixelOf(cell.foreground);
      std::uint32_t background = pixelOf(cell.background);
      if (cell.reverse) std::swap(foreground, background);
      // Cell (2, 3) starts at index 16 * 640 + 16 = 10256: one row of 16 lines down, two cells of
      // 8 pixels across.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
          picture.pixels[static_cast<std::size_t>(((row - 1) * 16 + y) * 640 + (column - 1) * 8 + x)] =
              inked(glyph, x, y) ? foreground : background;
    }
  }
  return picture;
}

::testing::AssertionResult showsTheCellsOf(const Picture& picture, const pty::PtySession& terminal,
                                           Placement placement) {
  // The margin counts on both sides: scale 2 and left 10 need a width of 1300. This check also
  // keeps the grid reads below inside the picture and turns down the empty picture of a lost
  // window.
  if (picture.width < placement.left * 2 + 640 * placement.scale ||
      picture.height < placement.top * 2 + 400 * placement.scale)
    return ::testing::AssertionFailure() << "the window is " << picture.width << "x" << picture.height;
  const Picture cells = cellsPicture(terminal);
  int wrongCells = 0;
  std::string first;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      bool right = true;
      std::string detail;
      for (int y = 0; y < 16 && right; ++y) {
        for (int x = 0; x < 8 && right; ++x) {
          const int gridX = (column - 1) * 8 + x;
          const int gridY = (row - 1) * 16 + y;
          const std::uint32_t wanted = cells.at(gridX, gridY);
          const std::optional<std::uint32_t> shown = gridPixel(picture, placement, gridX, gridY);
          // An empty optional equals no colour, so a block of mixed pixels fails here as well.
          if (shown != wanted) {
            right = false;
            detail = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                     (shown ? hex(*shown) : std::string("not one colour")) + ", not " + hex(wanted);
          }
        }
      }
      // A cell counts once however many of its pixels are wrong, since the loops stop at the
      // first; only the first bad cell is described.
      if (!right && wrongCells++ == 0)
        first = "cell (" + std::to_string(row) + ", " + std::to_string(column) + ") of code " +
                std::to_string(terminal.cell(row, column).cp437.value_or('?')) + ": " + detail;
    }
  }
  // The margins are looked at only when the cells agree, so a wrong cell is reported before a
  // stray pixel.
  for (int y = 0; y < picture.height && wrongCells == 0; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inGrid = x >= placement.left && x < placement.left + 640 * placement.scale && y >= placement.top &&
                          y < placement.top + 400 * placement.scale;
      if (!inGrid && picture.at(x, y) != 0)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") outside the grid is " << hex(picture.at(x, y));
    }
  }
  if (wrongCells == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrongCells << " cells differ, the first " << first << "\n"
                                       << terminal.screenText();
}

::testing::AssertionResult showsScaled(const Picture& window, const Picture& grid, ScaledPlacement placement) {
  const int sharpWidth = 640 * placement.scale;
  const int sharpHeight = 400 * placement.scale;
  // The magnified picture is never built; dividing finds its pixels in the grid. At scale 3,
  // magnified columns 0 to 2 all read grid column 0.
  const auto sharp = [&](int x, int y) { return grid.at(x / placement.scale, y / placement.scale); };
  // The place in the magnified picture a window pixel's centre falls on.
  const auto source = [](int at, int shown, int sharpSize) {
    // Maps centre to centre. For 1280 magnified columns over 960 shown, window column 0 falls at
    // 0.5 * 1280 / 960 - 0.5 = 0.17, so it is mostly column 0 with a little of column 1. Over 1920
    // shown it would be -0.17, which is held at 0.
    const double position = std::max(0.0, (at + 0.5) * sharpSize / shown - 0.5);
    const int before = std::min(static_cast<int>(position), sharpSize - 1);
    return std::tuple{before, std::min(before + 1, sharpSize - 1), position - before};
  };
  int wrong = 0;
  std::string first;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside = x >= placement.left && x < placement.left + placement.width && y >= placement.top &&
                          y < placement.top + placement.height;
      std::uint32_t wanted = 0;
      bool near = true;
      const std::uint32_t shown = window.at(x, y);
      if (!inside) {
        near = shown == 0;
      } else {
        const auto [x0, x1, fx] = source(x - placement.left, placement.width, sharpWidth);
        const auto [y0, y1, fy] = source(y - placement.top, placement.height, sharpHeight);
        for (int shift = 0; shift <= 16 && near; shift += 8) {
          const auto channel = [shift](std::uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
          // Blends along the upper and the lower row by fx, then between the two rows by fy, one
          // colour channel at a time.
          const double value = (channel(sharp(x0, y0)) * (1 - fx) + channel(sharp(x1, y0)) * fx) * (1 - fy) +
                               (channel(sharp(x0, y1)) * (1 - fx) + channel(sharp(x1, y1)) * fx) * fy;
          wanted |= static_cast<std::uint32_t>(std::lround(value)) << shift;
          near = std::abs(channel(shown) - value) <= 2;
        }
      }
      if (!near && wrong++ == 0)
        first =
            "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(shown) + ", not " + hex(wanted);
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, the first " << first;
}

std::string rowCodes(const Picture& picture, int row, Placement placement) {
  std::string codes;
  for (int column = 1; column <= kColumns; ++column) {
    std::set<std::uint32_t> colours;
    std::vector<std::uint32_t> cell;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t pixel = picture.at(placement.left + ((column - 1) * 8 + x) * placement.scale,
                                               placement.top + ((row - 1) * 16 + y) * placement.scale);
        cell.push_back(pixel);
        colours.insert(pixel);
      }
    char code = '?';
    // A cell of one colour reads as a blank, even where a solid glyph fills it.
    if (colours.size() == 1) code = ' ';
    for (int candidate = 33; candidate < 256 && code == '?' && colours.size() == 2; ++candidate) {
      const GlyphRows& glyph = vgaFont().glyphs[static_cast<std::size_t>(candidate)];
      // Either colour may be the ink, so reversed cells are read too. Where two glyphs are each
      // other's negative, the lower code is found.
      for (const std::uint32_t ink : colours) {
        bool all = true;
        for (int i = 0; i < 128 && all; ++i)
          all = (cell[static_cast<std::size_t>(i)] == ink) == inked(glyph, i % 8, i / 8);
        if (all) code = static_cast<char>(candidate);
      }
    }
    codes.push_back(code);
  }
  return codes;
}

bool showsText(const Picture& picture, const std::string& text, Placement placement) {
  // WindowProgram::picture gives no pixels when the window is gone, and rowCodes would then read
  // out of range. A text that runs over a row's end is not found.
  if (picture.pixels.empty()) return false;
  for (int row = 1; row <= kRows; ++row)
    if (rowCodes(picture, row, placement).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tunedeck::xtest
