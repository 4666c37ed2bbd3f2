#pragma once
// Linux console fonts (PSF version 1 and 2) as the kbd and console-setup
// packages ship them: a bitmap per glyph and the Unicode table that says which
// code points each glyph shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tunedeck {

struct ConsoleFont {
  int width = 0;   // pixels
  int height = 0;  // pixels, one row of bytesPerRow() bytes each
  int glyphCount = 0;
  // Every glyph's rows, the leftmost pixel in the top bit of the first byte.
  std::vector<std::uint8_t> bitmaps;
  // The glyph of each code point the Unicode table names (the first glyph
  // wins where a code point is named twice).
  std::unordered_map<char32_t, int> glyphOf;

  int bytesPerRow() const { return (width + 7) / 8; }
  int bytesPerGlyph() const { return bytesPerRow() * height; }
  std::span<const std::uint8_t> glyph(int index) const;
};

// Reads the bytes of a PSF1 or PSF2 font. Nothing when they are not one, are
// cut short, or carry no Unicode table (a font without one cannot say which
// glyph is which character).
std::optional<ConsoleFont> parsePsfFont(std::span<const std::uint8_t> bytes);

// The whole content of a gzip-compressed file (console fonts ship as .psf.gz;
// a plain file is read as it is), or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readGzipFile(const std::filesystem::path& path);

}  // namespace tunedeck
