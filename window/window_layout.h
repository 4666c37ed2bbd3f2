#pragma once
// Where the 640x400 grid sits in the window: magnified by a whole factor, as
// large as the window allows, centred, the rest of the window black.

#include <cstdint>
#include <span>
#include <vector>

#include "window/pixel_renderer.h"

namespace tunedeck {

struct GridPlacement {
  int scale = 1;  // each grid pixel is scale x scale window pixels
  int left = 0;   // the grid's top left corner in the window
  int top = 0;
  friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// The largest whole factor that fits (at least 1, the grid then cut off at
// the right and bottom of a window smaller than 640x400), centred.
GridPlacement placeGrid(int windowWidth, int windowHeight);

// The factor a new window opens with: 2 where the usable part of the display
// holds 1280x800, else 1.
int openingScale(int usableWidth, int usableHeight);

// Copies a rectangle of the grid, in grid pixels, magnified into a window
// picture of the given width (pixels per row) and height.
struct GridRect {
  int x, y, width, height;
};
void copyMagnified(std::span<const Pixel> grid, GridRect rect, const GridPlacement& placement,
                   std::span<Pixel> window, int windowWidth, int windowHeight);

// The grid rectangle of changed cells.
GridRect rectOf(const CellSpan& span);

}  // namespace tunedeck
