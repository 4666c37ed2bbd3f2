#pragma once
// Checks of a screen that the tests of the main program's activities share:
// the colours of the cells where a slip would show, and repeated text.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace tunedeck::testing {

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
