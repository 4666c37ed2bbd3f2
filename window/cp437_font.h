#pragma once
// The 256 glyphs of code page 437 in 8x16 pixels, taken from the VGA console
// fonts of Debian's console-setup-linux through their Unicode tables. No one
// of those fonts holds all 256: the first font gives what it has, a glyph it
// lacks is looked for under a look-alike code point, then in the next font.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/psf_font.h"

namespace tunedeck {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One row per byte, top row first, the leftmost pixel in bit 7.
using GlyphRows = std::array<std::uint8_t, kGlyphHeight>;

struct Cp437Font {
  std::array<GlyphRows, 256> glyphs{};
  // The codes no font had (shown blank); empty for the fonts that ship.
  std::vector<int> missing;
};

// Where the fonts are installed, and the files used, in order of preference.
inline constexpr const char* kConsoleFontFolder = "/usr/share/consolefonts";
inline constexpr std::array<const char*, 2> kConsoleFontFiles{"FullGreek-VGA16.psf.gz", "Lat15-VGA16.psf.gz"};

// Code page 437 glyphs that the VGA fonts carry under another code point of
// the same shape (the pointers are named as triangles there).
struct LookAlike {
  char32_t wanted;
  char32_t instead;
};
inline constexpr std::array<LookAlike, 2> kLookAlikes{{
    {U'\u25BA', U'\u25B6'},  // ► as ▶
    {U'\u25C4', U'\u25C0'},  // ◄ as ◀
}};

// Takes each glyph from the first font that has it (8x16 fonts only).
Cp437Font buildCp437Font(std::span<const ConsoleFont> fonts);

// Loads the fonts from the folder; nothing, with the reason in `why`, when
// none of them can be read or one of them is not 8x16.
std::optional<Cp437Font> loadCp437Font(const std::filesystem::path& folder, std::string& why);

}  // namespace tunedeck
