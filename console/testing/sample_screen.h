#pragma once
// A screen like the programs draw, for renderer tests and benchmarks: a
// double-line frame, and every third row text in runs of colours.

#include "console/screen.h"

namespace tunedeck {

inline Screen sampleProgramScreen() {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Cell& cell = screen.at(row, column);
      cell.background = 1;
      cell.foreground = 14;
      const bool edgeRow = row == 1 || row == kRows - 1;
      const bool edgeColumn = column == 1 || column == kColumns;
      if (edgeRow && edgeColumn) {
        cell.code = 0xC9;
      } else if (edgeRow) {
        cell.code = 0xCD;
      } else if (edgeColumn) {
        cell.code = 0xBA;
      } else if (row % 3 == 0 && column > 5 && column < 60) {
        cell.code = static_cast<std::uint8_t>('A' + (column % 26));
        cell.foreground = static_cast<std::uint8_t>(column / 10 + 3);
      }
    }
  }
  return screen;
}

}  // namespace tunedeck
