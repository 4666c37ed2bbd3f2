/*
 * Builds runs of text and prints at a cell; the coloured printAt sets the Console's colour first
 * and leaves it set, so later prints in the current colour use it too.
 */
#include "console/drawing.h"

namespace tunedeck {

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

void useColour(Console& console, ColourPair colour) { console.setColor(colour.foreground, colour.background); }

void printAt(Console& console, int row, int column, std::string_view text) {
  console.locate(row, column);
  console.print(text);
}

void printAt(Console& console, int row, int column, ColourPair colour, std::string_view text) {
  useColour(console, colour);
  printAt(console, row, column, text);
}

}  // namespace tunedeck
