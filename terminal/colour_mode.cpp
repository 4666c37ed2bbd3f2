#include "terminal/colour_mode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace tunedeck {
namespace {

// The six channel levels of the 6x6x6 cube, entries 16-231.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int distanceSquared(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

}  // namespace

ColourMode chooseColourMode(std::string_view term, std::string_view colorTerm) {
  if (equalsIgnoringCase(colorTerm, "truecolor") || equalsIgnoringCase(colorTerm, "24bit")) {
    return ColourMode::TrueColour;
  }
  // terminfo names such as xterm-direct describe 24-bit terminals.
  if (term.size() >= 7 && term.substr(term.size() - 7) == "-direct") return ColourMode::TrueColour;
  return ColourMode::Indexed256;
}

Rgb indexedColour(std::uint8_t index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return Rgb{grey, grey, grey};
  }
  const int cube = std::max(0, index - 16);
  auto level = [](int step) { return static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(step)]); };
  return Rgb{level(cube / 36), level((cube / 6) % 6), level(cube % 6)};
}

// The cube's distance is a sum over the channels, so its nearest entry takes
// the nearest level in each; the nearest grey is the level nearest to the
// channels' mean. The nearer of those two is the nearest of all 240.
std::uint8_t nearestIndexedColour(Rgb colour) {
  auto nearestLevel = [](int value) {
    int best = 0;
    for (int step = 1; step < 6; ++step) {
      if (std::abs(kCubeLevels[static_cast<std::size_t>(step)] - value) <
          std::abs(kCubeLevels[static_cast<std::size_t>(best)] - value)) {
        best = step;
      }
    }
    return best;
  };
  const int cube = 16 + 36 * nearestLevel(colour.red) + 6 * nearestLevel(colour.green) + nearestLevel(colour.blue);
  const int mean = (colour.red + colour.green + colour.blue + 1) / 3;
  const int grey = 232 + std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto cubeIndex = static_cast<std::uint8_t>(cube);
  const auto greyIndex = static_cast<std::uint8_t>(grey);
  return distanceSquared(colour, indexedColour(greyIndex)) < distanceSquared(colour, indexedColour(cubeIndex))
             ? greyIndex
             : cubeIndex;
}

}  // namespace tunedeck
