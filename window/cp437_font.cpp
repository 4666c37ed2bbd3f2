/*
 * Loading reads the listed files in order, and the builder then fills the 256 codes from the fonts
 * that could be parsed. An unreadable file is skipped as long as another loads, but one of the
 * wrong size refuses the whole set. Since each font is tried with its look-alikes before the next,
 * an earlier font's look-alike wins over a later font's exact glyph.
 */
#include "window/cp437_font.h"

#include "base/cp437.h"

namespace tunedeck {
namespace {

// The index counts within this font only, so it must be used with the same font. Asked for U+25BA,
// a font that has only U+25B6 gives that glyph's index.
std::optional<int> glyphFor(const ConsoleFont& font, char32_t codePoint) {
  if (const auto found = font.glyphOf.find(codePoint); found != font.glyphOf.end()) return found->second;
  for (const LookAlike& alike : kLookAlikes) {
    if (alike.wanted != codePoint) continue;
    if (const auto found = font.glyphOf.find(alike.instead); found != font.glyphOf.end()) return found->second;
  }
  return std::nullopt;
}

// Reads 16 bytes, one per row, so the caller must have checked the 8x16 size first.
GlyphRows rowsOf(const ConsoleFont& font, int glyph) {
  GlyphRows rows{};
  const std::span<const std::uint8_t> bitmap = font.glyph(glyph);
  for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = bitmap[row];
  return rows;
}

}  // namespace

Cp437Font buildCp437Font(std::span<const ConsoleFont> fonts) {
  Cp437Font result;
  for (int code = 0; code < 256; ++code) {
    const char32_t codePoint = cp437Glyph(static_cast<std::uint8_t>(code));
    bool found = false;
    for (const ConsoleFont& font : fonts) {
      if (font.width != kGlyphWidth || font.height != kGlyphHeight) continue;
      if (const std::optional<int> glyph = glyphFor(font, codePoint)) {
        result.glyphs[static_cast<std::size_t>(code)] = rowsOf(font, *glyph);
        found = true;
        break;
      }
    }
    // The code's rows keep their initial zeros, which is why it shows blank.
    if (!found) result.missing.push_back(code);
  }
  return result;
}

std::optional<Cp437Font> loadCp437Font(const std::filesystem::path& folder, std::string& why) {
  std::vector<ConsoleFont> fonts;
  for (const char* file : kConsoleFontFiles) {
    const std::filesystem::path path = folder / file;
    const std::optional<std::vector<std::uint8_t>> bytes = readGzipFile(path);
    std::optional<ConsoleFont> font = bytes ? parsePsfFont(*bytes) : std::nullopt;
    if (font && (font->width != kGlyphWidth || font->height != kGlyphHeight)) {
      // Its glyphs would all be left out and the window would show no text.
      why = "the console font " + path.string() + " has glyphs of " + std::to_string(font->width) + "x" +
            std::to_string(font->height) + " pixels, not 8x16";
      return std::nullopt;
    }
    if (font)
      fonts.push_back(std::move(*font));
    else if (why.empty())
      why = "cannot read the console font " + path.string();
  }
  if (fonts.empty()) return std::nullopt;
  // Drops the reason left by a skipped file, since another font loaded.
  why.clear();
  return buildCp437Font(fonts);
}

}  // namespace tunedeck
