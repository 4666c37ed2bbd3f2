#pragma once
// Test support: an in-process terminal emulator (libvterm) that a program's
// output is fed into, read back cell by cell.

#include <memory>
#include <optional>
#include <string>

#include "console/screen.h"

struct VTerm;
struct VTermScreen;

namespace tunedeck {

class EmulatorScreen {
 public:
  explicit EmulatorScreen(int rows = kRows, int columns = kColumns);
  ~EmulatorScreen();
  EmulatorScreen(const EmulatorScreen&) = delete;
  EmulatorScreen& operator=(const EmulatorScreen&) = delete;

  void feed(const std::string& bytes);

  // A colour as the terminal was told it: 24-bit, or an entry of the 256.
  struct Colour {
    std::optional<int> index;
    Rgb rgb;
    friend bool operator==(const Colour&, const Colour&) = default;
  };
  struct Shown {
    char32_t glyph;  // a blank when the cell is empty
    Colour foreground;
    Colour background;
  };
  // Rows and columns are 1-based.
  Shown at(int row, int column) const;
  // The glyphs of a row as UTF-8, trailing blanks removed.
  std::string rowText(int row) const;

 private:
  VTerm* term_;
  VTermScreen* screen_;
  int columns_;
};

}  // namespace tunedeck
