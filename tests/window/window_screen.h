#pragma once
// The window's picture read as the grid it shows: compared pixel for pixel
// with a terminal's cells drawn in the VGA font, and read back as text.

#include <gtest/gtest.h>

#include <string>

#include "tests/pty/pty_harness.h"
#include "tests/window/x_session.h"
#include "window/cp437_font.h"

namespace tunedeck::xtest {

// Where the grid stands in the window and how much it is magnified.
struct Placement {
  int scale;
  int left;
  int top;
};

// The font the window draws with, from the console fonts' files.
const Cp437Font& vgaFont();

// Whether every cell of the picture shows what the terminal's cell shows:
// its glyph in the VGA font, in its foreground on its background, every
// pixel magnified; and every pixel outside the grid black.
::testing::AssertionResult showsTheCellsOf(const Picture& picture, const pty::PtySession& terminal,
                                           Placement placement);

// The terminal's cells drawn in the VGA font as the grid's 640x400 pixels.
Picture cellsPicture(const pty::PtySession& terminal);

// Where a smoothly scaled grid stands: the grid magnified by a whole factor
// (`scale`), then stretched over width x height window pixels at left, top.
struct ScaledPlacement {
  int scale;
  int left;
  int top;
  int width;
  int height;
};

// Whether the window shows the grid picture so scaled: every window pixel
// within two steps per channel of the linear blend of the four magnified
// pixels nearest its centre, and black outside.
::testing::AssertionResult showsScaled(const Picture& window, const Picture& grid, ScaledPlacement placement);

// The code page 437 codes a row of the picture shows ('?' for a cell that is
// no glyph of the font in two colours).
std::string rowCodes(const Picture& picture, int row, Placement placement);

// Whether some row of the picture shows the text.
bool showsText(const Picture& picture, const std::string& text, Placement placement);

}  // namespace tunedeck::xtest
