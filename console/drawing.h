#pragma once
// A small drawing kit over the Console: text at a cell, in a colour pair;
// runs of one glyph; and the code page 437 box glyphs by name.

#include <string>
#include <string_view>

#include "console/console.h"

namespace tunedeck {

// A foreground attribute (16-31 blinking) on a background attribute.
struct ColourPair {
  int foreground;
  int background;
};

// Code page 437 box-drawing glyphs: double lines, with the pieces where single
// lines meet them.
namespace box {
// clang-format off
inline constexpr char kDoubleTopLeft      = '\xC9';
inline constexpr char kDoubleTopRight     = '\xBB';
inline constexpr char kDoubleBottomLeft   = '\xC8';
inline constexpr char kDoubleBottomRight  = '\xBC';
inline constexpr char kDoubleHorizontal   = '\xCD';
inline constexpr char kDoubleVertical     = '\xBA';
inline constexpr char kDoubleLeftTee      = '\xCC';  // ╠
inline constexpr char kDoubleRightTee     = '\xB9';  // ╣
inline constexpr char kDoubleDownSingle   = '\xD1';  // ╤
inline constexpr char kDoubleUpSingle     = '\xCF';  // ╧
inline constexpr char kDoubleCrossSingle  = '\xD8';  // ╪
inline constexpr char kDoubleLeftSingle   = '\xC7';  // ╟
inline constexpr char kDoubleRightSingle  = '\xB6';  // ╢
inline constexpr char kSingleHorizontal   = '\xC4';
inline constexpr char kSingleVertical     = '\xB3';
inline constexpr char kSingleCross        = '\xC5';
// clang-format on
}  // namespace box

// The glyph `count` times.
inline std::string repeated(char glyph, int count) { return std::string(static_cast<std::size_t>(count), glyph); }

// A piece of text `count` times.
std::string repeated(std::string_view piece, int count);

void useColour(Console& console, ColourPair colour);

// Prints the text from the cell on, in the current colour or in the pair given.
void printAt(Console& console, int row, int column, std::string_view text);
void printAt(Console& console, int row, int column, ColourPair colour, std::string_view text);

}  // namespace tunedeck
