#pragma once
// Code page 437, the PC's character set, as Unicode: the glyph of every code
// 0-255, the control range included (1 is a smiling face, 14 a pair of notes).

#include <cstdint>
#include <optional>
#include <string>

namespace tunedeck {

// The glyph shown for a code; code 0 shows as a blank.
char32_t cp437Glyph(std::uint8_t code);

// The code whose glyph this is, or nothing when code page 437 has no such glyph.
std::optional<std::uint8_t> cp437FromUnicode(char32_t glyph);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t glyph);

}  // namespace tunedeck
