// Console font files: both versions of the format, their Unicode tables, and
// the files that are not fonts a program can use.
#include "window/psf_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tunedeck {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PSF2 font of two 8x2 glyphs: glyph 0 is "A" and "Ä" (and the sequence
// A + combining diaeresis), glyph 1 is "─".
Bytes twoGlyphPsf2() {
  Bytes bytes{0x72, 0xB5, 0x4A, 0x86};
  for (const std::uint32_t field : {0u, 32u, 1u, 2u, 2u, 2u, 8u}) append32(bytes, field);
  bytes.insert(bytes.end(), {0x18, 0x24, 0x00, 0xFF});
  bytes.insert(bytes.end(), {'A', 0xC3, 0x84, 0xFE, 'A', 0xCC, 0x88, 0xFF});
  bytes.insert(bytes.end(), {0xE2, 0x94, 0x80, 0xFF});
  return bytes;
}

// A PSF1 font of 256 glyphs 16 rows high whose glyph 1 is "☺" and glyph 2 "A";
// glyph 2 also names 0x263A after a sequence, which must not count.
Bytes psf1Font() {
  Bytes bytes{0x36, 0x04, 0x02, 16};
  for (int glyph = 0; glyph < 256; ++glyph)
    for (int row = 0; row < 16; ++row) bytes.push_back(static_cast<std::uint8_t>(glyph));
  for (int glyph = 0; glyph < 256; ++glyph) {
    if (glyph == 1) bytes.insert(bytes.end(), {0x3A, 0x26});
    if (glyph == 2) bytes.insert(bytes.end(), {'A', 0x00, 0xFE, 0xFF, 0x3A, 0x26});
    bytes.insert(bytes.end(), {0xFF, 0xFF});
  }
  return bytes;
}

TEST(PsfFont, Version2GivesGlyphsAndTheirCodePoints) {
  const std::optional<ConsoleFont> font = parsePsfFont(twoGlyphPsf2());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width, 8);
  EXPECT_EQ(font->height, 2);
  EXPECT_EQ(font->glyphCount, 2);
  EXPECT_EQ(font->glyphOf.at(U'A'), 0);
  EXPECT_EQ(font->glyphOf.at(U'\u00C4'), 0);
  EXPECT_EQ(font->glyphOf.at(U'\u2500'), 1);
  EXPECT_FALSE(font->glyphOf.contains(U'\u0308')) << "a code point of a sequence names no glyph alone";
  EXPECT_EQ(font->glyph(1)[0], 0x00);
  EXPECT_EQ(font->glyph(1)[1], 0xFF);
}

TEST(PsfFont, Version1GivesGlyphsAndTheirCodePoints) {
  const std::optional<ConsoleFont> font = parsePsfFont(psf1Font());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width, 8);
  EXPECT_EQ(font->height, 16);
  EXPECT_EQ(font->glyphCount, 256);
  EXPECT_EQ(font->glyphOf.at(U'\u263A'), 1) << "the sequence of glyph 2 must not take it";
  EXPECT_EQ(font->glyphOf.at(U'A'), 2);
  EXPECT_EQ(font->glyph(200)[15], 200);
}

TEST(PsfFont, RefusesWhatItCannotUse) {
  const Bytes whole = twoGlyphPsf2();
  Bytes noTable = whole;
  noTable[12] = 0;  // the flags: no Unicode table
  Bytes wrongGlyphSize = whole;
  wrongGlyphSize[20] = 3;
  Bytes psf1NoTable = psf1Font();
  psf1NoTable[2] = 0;
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
      {"header cut short", Bytes(whole.begin(), whole.begin() + 20)},
      {"glyphs cut short", Bytes(whole.begin(), whole.begin() + 34)},
      {"table cut short", Bytes(whole.begin(), whole.end() - 1)},
      {"no table", noTable},
      {"glyph size not width x height", wrongGlyphSize},
      {"version 1 without table", psf1NoTable},
  };
  for (const auto& c : cases) EXPECT_FALSE(parsePsfFont(c.bytes)) << c.name;
}

TEST(PsfFont, GzipFilesAreReadWholeAndMissingOnesAreNothing) {
  EXPECT_FALSE(readGzipFile("/nonexistent/font.psf.gz"));
  const std::optional<std::vector<std::uint8_t>> bytes = readGzipFile("/usr/share/consolefonts/Lat15-VGA16.psf.gz");
  ASSERT_TRUE(bytes) << "console-setup-linux is not installed";
  const std::optional<ConsoleFont> font = parsePsfFont(*bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width, 8);
  EXPECT_EQ(font->height, 16);
}

}  // namespace
}  // namespace tunedeck
