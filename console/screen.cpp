#include "console/screen.h"

#include <algorithm>

namespace tunedeck {

std::string Screen::rowCodes(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(at(row, column).code));
  return text;
}

bool Screen::hasBlinkingCells() const {
  return std::any_of(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.blink; });
}

}  // namespace tunedeck
