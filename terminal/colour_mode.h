#pragma once
// How the terminal is told colours: 24-bit SGR where it announces it, else
// the nearest entry of the 256-colour cube and grey ramp.

#include <cstdint>
#include <string_view>

#include "console/screen.h"

namespace tunedeck {

enum class ColourMode { TrueColour, Indexed256 };

// From the values of TERM and COLORTERM (empty when unset).
ColourMode chooseColourMode(std::string_view term, std::string_view colorTerm);

// The entry 16-255 of the 256-colour palette nearest to the colour. Entries
// 0-15 are left out: terminals theme them, so their colours are unknown.
std::uint8_t nearestIndexedColour(Rgb colour);

// The colour that a terminal shows for an entry 16-255.
Rgb indexedColour(std::uint8_t index);

}  // namespace tunedeck
