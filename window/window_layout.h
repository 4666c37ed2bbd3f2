#pragma once
// Where the 640x400 grid sits in the window: magnified by a whole factor, as
// large as the window allows, centred, the rest of the window black; or, at
// a size that is no whole multiple, that sharp picture smoothly scaled on to
// fill as much of the window as the grid's shape allows.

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

// How a window fills a size that is no whole multiple of the grid.
enum class WindowScale {
  Smooth,  // the largest whole multiple, then scaled smoothly to fill the window's width or height
  Whole,   // whole multiples only, black around them
};

// The picture the window shows: the grid magnified by `scale` (the sharp
// picture), shown at left, top in width x height window pixels. These are
// the sharp picture's own size unless it is scaled smoothly.
struct PicturePlacement {
  int scale = 1;
  int left = 0;
  int top = 0;
  int width = kGridWidth;
  int height = kGridHeight;
  bool smooth() const { return width != kGridWidth * scale || height != kGridHeight * scale; }
  friend bool operator==(const PicturePlacement&, const PicturePlacement&) = default;
};

// Smooth: the largest 16:10 area the window holds, centred; a window too
// small for the grid itself shows it cut off as Whole does.
PicturePlacement placePicture(int windowWidth, int windowHeight, WindowScale how);

// The factor a new window opens with: 2 where the usable part of the display
// holds 1280x800, else 1.
int openingScale(int usableWidth, int usableHeight);

// Copies a rectangle of the grid, in grid pixels, magnified into a window
// picture of the given width (pixels per row) and height.
struct GridRect {
  int x, y, width, height;
};
void copyMagnified(std::span<const Pixel> grid, GridRect rect, const GridPlacement& placement, std::span<Pixel> window,
                   int windowWidth, int windowHeight);

// The grid rectangle of changed cells.
GridRect rectOf(const CellSpan& span);

// The window rectangle (x, y, width, height in window pixels) that a change
// of a grid rectangle reaches in a smoothly scaled picture, its neighbours'
// blending included.
GridRect shownRect(GridRect gridRect, const PicturePlacement& placement);

// Fills a rectangle of the window from the sharp picture (kGridWidth x
// kGridHeight times placement.scale): each window pixel the linear blend of
// the four sharp pixels nearest its centre, so edges stay crisp at the
// sharp picture's resolution and soften by at most one pixel.
void scaleSmoothly(std::span<const Pixel> sharp, const PicturePlacement& placement, GridRect windowRect,
                   std::span<Pixel> window, int windowWidth);

}  // namespace tunedeck
