#pragma once
// What the tests of the main program's activities share besides the rig
// (shell_rig.h): file bytes read and written whole, and the checks of a
// screen's colours and repeated text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "screen/screen.h"
#include "shell/testing/shell_rig.h"

namespace tunedeck::testing {

inline std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// The colours a cell should show, for checks at the cells where a slip would show.
struct CellColour {
  int row;
  int column;
  int foreground;
  int background;
  bool blink = false;
};

inline void expectColours(const Screen& screen, std::initializer_list<CellColour> cells) {
  for (const CellColour& c : cells) {
    const Cell& cell = screen.at(c.row, c.column);
    EXPECT_EQ(cell.foreground, c.foreground) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(cell.background, c.background) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(cell.blink, c.blink) << "row " << c.row << " column " << c.column;
  }
}

inline std::string repeatedText(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace tunedeck::testing
