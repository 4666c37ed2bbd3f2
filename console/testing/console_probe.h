#pragma once
// Test support: the Console's cursor, current colour and key queue, which the
// programs never read back but the tests check after each operation.

#include "console/console.h"

namespace tunedeck {

struct ConsoleProbe {
  static int cursorRow(const Console& console) { return console.row_; }
  // The raw cursor column 1-81 (81: wrap pending).
  static int rawCursorColumn(const Console& console) { return console.column_; }
  static int foreground(const Console& console) { return console.foreground_; }
  static int background(const Console& console) { return console.background_; }
  static bool keyQueued(const Console& console) { return !console.keyQueue_.empty(); }
};

}  // namespace tunedeck
