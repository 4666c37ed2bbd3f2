// The code page 437 glyphs: every one of the 256 found in the shipped VGA
// fonts, box lines meeting at the cell edges, look-alikes and fallbacks.
#include "window/cp437_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tunedeck {
namespace {

bool pixelSet(const GlyphRows& glyph, int x, int y) { return (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0; }

class ShippedFont : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    loaded = loadCp437Font(kConsoleFontFolder, why);
    ASSERT_TRUE(loaded) << why;
  }
  const GlyphRows& glyph(int code) const { return loaded->glyphs[static_cast<std::size_t>(code)]; }
  std::optional<Cp437Font> loaded;
};

TEST_F(ShippedFont, HasEveryGlyph) {
  EXPECT_TRUE(loaded->missing.empty()) << loaded->missing.size() << " missing, the first " << loaded->missing[0];
  // Only the blanks (0, 32 and 255) are empty: every other code draws something.
  for (int code = 0; code < 256; ++code) {
    bool any = false;
    for (const std::uint8_t row : glyph(code)) any = any || row != 0;
    EXPECT_EQ(any, code != 0 && code != 32 && code != 255) << "code " << code;
  }
}

TEST_F(ShippedFont, BoxLinesReachTheCellEdgesSoTheyJoin) {
  // ═ 205 and ─ 196 run through the whole width; ║ 186 and │ 179 the whole height.
  for (const int code : {196, 205}) {
    for (int y = 0; y < kGlyphHeight; ++y) EXPECT_EQ(pixelSet(glyph(code), 0, y), pixelSet(glyph(code), 7, y)) << code;
  }
  for (const int code : {179, 186}) {
    for (int x = 0; x < kGlyphWidth; ++x) EXPECT_EQ(pixelSet(glyph(code), x, 0), pixelSet(glyph(code), x, 15)) << code;
  }
  // The corners ╔ 201 and ╝ 188 meet ═ on one side and ║ on the other.
  for (int y = 0; y < kGlyphHeight; ++y) EXPECT_EQ(pixelSet(glyph(201), 7, y), pixelSet(glyph(205), 0, y)) << y;
  for (int x = 0; x < kGlyphWidth; ++x) EXPECT_EQ(pixelSet(glyph(188), x, 0), pixelSet(glyph(186), x, 15)) << x;
  // █ 219 fills the cell.
  for (const std::uint8_t row : glyph(219)) EXPECT_EQ(row, 0xFF);
}

TEST_F(ShippedFont, ShowsTheGlyphsTheProgramsDraw) {
  // ♫ 14, the arrows 24 and 25, and the shades differ from one another.
  EXPECT_NE(glyph(14), glyph(13));
  EXPECT_NE(glyph(24), glyph(25));
  EXPECT_NE(glyph(176), glyph(177));
  EXPECT_NE(glyph(177), glyph(178));
  EXPECT_NE(glyph(16), glyph(17)) << "► and ◄ come from their look-alikes";
}

TEST(Cp437Font, TakesLookAlikesThenTheNextFontAndSaysWhatIsMissing) {
  ConsoleFont first;
  first.width = 8;
  first.height = 16;
  first.glyphCount = 2;
  first.bitmaps.assign(32, 0);
  first.bitmaps[0] = 0x81;   // glyph 0: "A"
  first.bitmaps[16] = 0x42;  // glyph 1: "▶"
  first.glyphOf = {{U'A', 0}, {U'\u25B6', 1}};
  ConsoleFont second = first;
  second.bitmaps[0] = 0x11;
  second.glyphOf = {{U'A', 0}, {U'B', 1}};
  ConsoleFont tooWide = second;
  tooWide.width = 9;
  tooWide.glyphOf = {{U'C', 0}};

  const std::vector<ConsoleFont> fonts{first, second, tooWide};
  const Cp437Font built = buildCp437Font(fonts);
  EXPECT_EQ(built.glyphs['A'][0], 0x81) << "the first font wins";
  EXPECT_EQ(built.glyphs['B'][0], 0x42) << "from the second font";
  EXPECT_EQ(built.glyphs[16][0], 0x42) << "► drawn as ▶";
  EXPECT_EQ(built.glyphs['C'], GlyphRows{}) << "a font of another size is not used";
  EXPECT_EQ(built.missing.size(), 256u - 3u);
  EXPECT_EQ(built.missing.front(), 0);
}

TEST(Cp437Font, NoFontFileMeansNoFontAndAReason) {
  std::string why;
  EXPECT_FALSE(loadCp437Font("/nonexistent", why));
  EXPECT_NE(why.find("/nonexistent/FullGreek-VGA16.psf.gz"), std::string::npos) << why;
}

// A PSF1 font of 256 glyphs of the given height, glyph 0 naming "A".
std::vector<std::uint8_t> psf1Font(int height) {
  std::vector<std::uint8_t> bytes{0x36, 0x04, 0x02, static_cast<std::uint8_t>(height)};
  bytes.insert(bytes.end(), static_cast<std::size_t>(256 * height), 0x18);
  for (int glyph = 0; glyph < 256; ++glyph) {
    if (glyph == 0) bytes.insert(bytes.end(), {'A', 0x00});
    bytes.insert(bytes.end(), {0xFF, 0xFF});
  }
  return bytes;
}

// A font of another height gives no glyph at all: the program must say so
// rather than open a window without text.
TEST(Cp437Font, AFontOfAnotherSizeIsRefusedWithItsNameAndSize) {
  const struct {
    int firstHeight;
    int secondHeight;
    const char* why;  // "" when the fonts load
  } cases[] = {
      {16, 16, ""},
      {14, 16, "FullGreek-VGA16.psf.gz has glyphs of 8x14 pixels, not 8x16"},
      {16, 8, "Lat15-VGA16.psf.gz has glyphs of 8x8 pixels, not 8x16"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cp437-font-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& [file, height] :
         {std::pair{kConsoleFontFiles[0], c.firstHeight}, std::pair{kConsoleFontFiles[1], c.secondHeight}}) {
      const std::vector<std::uint8_t> bytes = psf1Font(height);
      std::ofstream(folder / file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string why;
    const std::optional<Cp437Font> font = loadCp437Font(folder, why);
    std::filesystem::remove_all(folder);
    if (*c.why == '\0') {
      ASSERT_TRUE(font) << why;
      EXPECT_EQ(font->glyphs['A'][0], 0x18);
    } else {
      EXPECT_FALSE(font) << c.why;
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_NE(why.find(folder.string()), std::string::npos) << "the whole path: " << why;
    }
  }
}

}  // namespace
}  // namespace tunedeck
