#pragma once
// The 80x25 text screen as a value: cells of code page 437 codes with their
// attributes, and the 16-entry palette. It does no I/O; backends render it.

#include <array>
#include <cstdint>
#include <string>

namespace tunedeck {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t code = 32;
  std::uint8_t foreground = 7;  // attribute 0-15
  std::uint8_t background = 0;  // attribute 0-7
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Display colour (EGA 0-63) of each attribute 0-15.
using Palette = std::array<std::uint8_t, 16>;

inline constexpr Palette kDefaultPalette{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The EGA rgbRGB form: bits 0-2 add blue, green, red at two thirds, bits 3-5 at one third.
constexpr Rgb egaColour(int ega) {
  auto level = [ega](int high, int low) {
    return static_cast<std::uint8_t>(((ega >> high) & 1) * 0xAA + ((ega >> low) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

class Screen {
 public:
  // Rows and columns are 1-based, as everywhere in the program.
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  // The codes of one row, columns first to last, as code page 437 bytes.
  std::string rowCodes(int row, int first = 1, int last = kColumns) const;

  bool hasBlinkingCells() const;
  int blinkingCellCount() const;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  std::array<Cell, kRows * kColumns> cells_{};
};

}  // namespace tunedeck
