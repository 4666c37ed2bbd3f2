#pragma once
// The screen furniture behind every activity. Each operation leaves the
// current colour at the last one it used.

#include "console/console.h"

namespace tunedeck {

void drawScreenFrame(Console& console);      // ends in 6 on 0
void drawTitleBanner(Console& console);      // rows 3-6, ends in 0 on 1
void drawPianoDecoration(Console& console);  // rows 8-13, ends in 0 on 1
void clearCentreArea(Console& console);      // rows 14-21, columns 16-63, ends in 2 on 0
void clearMenuArea(Console& console);        // rows 14-23 from column 22, ends in 2 on 0

}  // namespace tunedeck
