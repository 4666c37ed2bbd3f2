/*
 * Checks the mode choice and the palette mapping. Two tests compare fixed inputs with fixed
 * answers; the last searches the palette by brute force. That search takes its colours from
 * indexedColour, so the fixed table is what ties results to actual entry numbers.
 */
#include "terminal/colour_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace tunedeck {
namespace {

TEST(ColourMode, ChosenFromTheEnvironment) {
  struct ModeCase {
    const char* term;
    const char* colorTerm;
    ColourMode expected;
  };
  // The TrueColor row needs a match that ignores case, and the "yes" row shows that a COLORTERM
  // merely being set is not enough.
  const std::vector<ModeCase> cases{
      {"xterm-256color", "truecolor", ColourMode::TrueColour},
      {"xterm-256color", "24bit", ColourMode::TrueColour},
      {"xterm-kitty", "TrueColor", ColourMode::TrueColour},
      {"xterm-direct", "", ColourMode::TrueColour},
      {"xterm-256color", "", ColourMode::Indexed256},
      {"screen-256color", "yes", ColourMode::Indexed256},
      {"linux", "", ColourMode::Indexed256},
      {"", "", ColourMode::Indexed256},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(chooseColourMode(c.term, c.colorTerm), c.expected) << c.term << " / " << c.colorTerm;
  }
}

TEST(ColourMode, PaletteColoursFindTheirNearestCubeOrGreyEntry) {
  struct NearestCase {
    int ega;
    int index;
  };
  // A cube entry is 16 + 36r + 6g + b with levels 0-5: 175,95,0 has levels 3,1,0, so 16 + 108 + 6
  // = 130.
  const std::vector<NearestCase> cases{
      {0, 16},    // black
      {63, 231},  // white
      {7, 248},   // light grey AAAAAA: grey 168 is nearer than cube 175
      {56, 240},  // dark grey 555555: grey 88
      {4, 124},   // red AA0000: cube 175,0,0
      {20, 130},  // brown AA5500: cube 175,95,0
      {1, 19},    // blue 0000AA: cube 0,0,175
  };
  for (const NearestCase& c : cases) {
    EXPECT_EQ(nearestIndexedColour(egaColour(c.ega)), c.index) << "EGA colour " << c.ega;
  }
}

TEST(ColourMode, NearestEntryIsTheNearestOfAll240) {
  auto distance = [](Rgb a, Rgb b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
  };
  for (int red = 0; red < 256; red += 17) {
    for (int green = 0; green < 256; green += 15) {
      for (int blue = 0; blue < 256; blue += 13) {
        const Rgb colour{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                         static_cast<std::uint8_t>(blue)};
        int best = std::numeric_limits<int>::max();
        // An int, as a std::uint8_t counter would wrap from 255 to 0 and never end the loop.
        for (int index = 16; index < 256; ++index) {
          best = std::min(best, distance(colour, indexedColour(static_cast<std::uint8_t>(index))));
        }
        // Distances are compared, not indices: two entries can be equally near, and either is
        // right.
        ASSERT_EQ(distance(colour, indexedColour(nearestIndexedColour(colour))), best)
            << red << "," << green << "," << blue;
      }
    }
  }
}

}  // namespace
}  // namespace tunedeck
