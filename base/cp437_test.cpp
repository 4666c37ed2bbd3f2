/*
 * Checks the code page table in both directions and the UTF-8 encoder. The printable codes are
 * compared with what iconv gives, and the control range and some edge codes with glyphs written
 * out here. A round trip then ties the reverse lookup to the forward one.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace tunedeck {
namespace {

// glibc's converter knows the PC's letters, lines and symbols, but treats the
// control range as controls; there the table is checked against the glyphs.
char32_t iconvGlyph(std::uint8_t code) {
  // Naming the byte order gives four plain bytes without a byte order mark, which fits the buffer
  // exactly.
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  char in = static_cast<char>(code);
  unsigned char out[4] = {};
  char* inPointer = &in;
  char* outPointer = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  // Puts the bytes together with the lowest first; if nothing was converted, the zeroed buffer
  // gives 0.
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

TEST(Cp437, PrintableRangesAgreeWithIconv) {
  for (int code = 0x20; code <= 0xFE; ++code) {
    // iconv takes 127 for a control, so its glyph is checked in the next test, as is that of 255.
    if (code == 0x7F) continue;
    EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(code)), iconvGlyph(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
}

TEST(Cp437, ControlRangeAndTheEdgesShowTheirGlyphs) {
  struct GlyphCase {
    int code;
    char32_t glyph;
  };
  const std::vector<GlyphCase> cases{
      {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {3, U'\u2665'},   {7, U'\u2022'},
      {10, U'\u25D9'},  {13, U'\u266A'},  {14, U'\u266B'},  {15, U'\u263C'},  {16, U'\u25BA'},
      {24, U'\u2191'},  {25, U'\u2193'},  {26, U'\u2192'},  {27, U'\u2190'},  {31, U'\u25BC'},
      {127, U'\u2302'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
}

TEST(Cp437, EveryGlyphLeadsBackToItsCode) {
  // Starts at 1 because codes 0 and 32 both show a blank, and the reverse lookup can return only
  // one of them.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(cp437FromUnicode(cp437Glyph(static_cast<std::uint8_t>(code))), code) << "code " << code;
  }
  EXPECT_EQ(cp437FromUnicode(U'\u20AC'), std::nullopt) << "the euro sign is not in the code page";
}

TEST(Cp437, Utf8Encoding) {
  struct Utf8Case {
    char32_t glyph;
    std::string bytes;
  };
  // One case for each length of UTF-8, from one byte to four.
  const std::vector<Utf8Case> cases{
      {U'A', "A"}, {U'\u00A0', "\xc2\xa0"}, {U'\u266B', "\xe2\x99\xab"}, {U'\U0001F3B5', "\xf0\x9f\x8e\xb5"}};
  for (const Utf8Case& c : cases) {
    std::string out;
    appendUtf8(out, c.glyph);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace
}  // namespace tunedeck
