#pragma once
// The screen furniture behind every activity. Each operation leaves the
// current colour at the last one it used.

#include <string_view>

#include "console/console.h"

namespace tunedeck {

// Row 25, columns 26-54, in the border's colours.
inline constexpr std::string_view kCreditLine = "(C) 2026 The TUNEDECK authors";
static_assert(kCreditLine.size() == 29);

// Row 4, columns 25-56, between the two blinking notes of the banner.
inline constexpr std::string_view kBannerTitle = "  TUNEDECK - PC music keyboard  ";
static_assert(kBannerTitle.size() == 32);

void drawScreenFrame(Console& console);      // ends in 6 on 0
void drawTitleBanner(Console& console);      // rows 3-6, ends in 0 on 1
void drawPianoDecoration(Console& console);  // rows 8-13, ends in 0 on 1
void clearCentreArea(Console& console);      // rows 14-21, columns 16-63, ends in 2 on 0
void clearMenuArea(Console& console);        // rows 14-23 from column 22, ends in 2 on 0

// The screen as an activity leaves it for the Main menu: frame, banner and piano.
void drawFurniture(Console& console);

}  // namespace tunedeck
