/*
 * Feeds bytes to libvterm and reads the resulting cells back, turning 1-based rows and columns
 * into its 0-based positions. The screen belongs to the terminal it was obtained from, so the
 * destructor frees only term_.
 */
#include "console/testing/emulator_screen.h"

#include <vterm.h>

#include "base/cp437.h"

namespace tunedeck {
namespace {

EmulatorScreen::Colour colourOf(const VTermColor& c) {
  // libvterm's own 256-colour table differs from xterm's, so entries are compared by number.
  if ((c.type & VTERM_COLOR_TYPE_MASK) == VTERM_COLOR_INDEXED) return {c.indexed.idx, {}};
  return {std::nullopt, Rgb{c.rgb.red, c.rgb.green, c.rgb.blue}};
}

}  // namespace

EmulatorScreen::EmulatorScreen(int rows, int columns) : term_(vterm_new(rows, columns)), columns_(columns) {
  vterm_set_utf8(term_, 1);
  screen_ = vterm_obtain_screen(term_);
  vterm_screen_reset(screen_, 1);
}

EmulatorScreen::~EmulatorScreen() { vterm_free(term_); }

void EmulatorScreen::feed(const std::string& bytes) { vterm_input_write(term_, bytes.data(), bytes.size()); }

EmulatorScreen::Shown EmulatorScreen::at(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Only the first character of a cell is taken, and zero there marks an empty cell.
  return Shown{cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), colourOf(cell.fg), colourOf(cell.bg)};
}

std::string EmulatorScreen::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) appendUtf8(text, at(row, column).glyph);
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace tunedeck
