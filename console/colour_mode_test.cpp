/*
 * Checks, with two tables, which colour mode a pair of terminal strings selects and which entry of
 * the 256-colour palette an EGA colour lands on.
 */
#include "console/colour_mode.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

TEST(ColourMode, ChosenFromTheEnvironment) {
  struct ModeCase {
    const char* term;
    const char* colorTerm;
    ColourMode expected;
  };
  // Mixed case in the second string still counts, while "yes" does not; xterm-direct needs no
  // second string at all.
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
  // Hex AA is 170, which is 2 away from grey 168 but 5 away from cube level 175, so colour 7 goes
  // to the grey ramp.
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

}  // namespace
}  // namespace tunedeck
