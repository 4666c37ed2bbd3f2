/*
 * Reads cells without changing them: rowCodes gathers the codes of a column span, both ends
 * included and empty when last is below first, while hasBlinkingCells can stop at the first
 * blinking cell.
 */
#include "console/screen.h"

#include <algorithm>

namespace tunedeck {

std::string Screen::rowCodes(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(at(row, column).code));
  return text;
}

int Screen::blinkingCellCount() const {
  return static_cast<int>(std::count_if(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.blink; }));
}

bool Screen::hasBlinkingCells() const {
  return std::any_of(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.blink; });
}

}  // namespace tunedeck
