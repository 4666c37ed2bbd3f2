#pragma once
// The program palette of the main program.

#include "console/console.h"
#include "console/screen.h"

namespace tunedeck {

// EGA colour of each attribute: 0 dark blue, 1 black, 2 bright blue, 3 white,
// 4 bright red, 5 dark purple, 6 dark yellow, 7 light yellow, 8 dark grey,
// 9 light grey, 10 light blue, 11 light cyan, 12 dark red, 13 magenta,
// 14 yellow, 15 bright green.
inline constexpr Palette kProgramPalette{8, 0, 9, 63, 36, 40, 6, 55, 56, 7, 57, 59, 4, 45, 54, 18};

void loadProgramPalette(Console& console);

}  // namespace tunedeck
