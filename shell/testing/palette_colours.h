#pragma once
// The colours a screen shows under the main program's palette and under the
// console's default one (tunerun keeps it), written out as the display's
// own values, so that a wrong entry in the product's palette tables shows.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "console/screen.h"

namespace tunedeck::testing {

// The program palette: 0 dark blue, 1 black, 2 bright blue, 3 white, 4 bright
// red, 5 dark purple, 6 dark yellow, 7 light yellow, 8 dark grey, 9 light
// grey, 10 light blue, 11 light cyan, 12 dark red, 13 magenta, 14 yellow,
// 15 bright green.
// clang-format off
inline constexpr std::array<Rgb, 16> kProgramColours{{
    {0, 0, 85},    {0, 0, 0},     {0, 0, 255},   {255, 255, 255},
    {255, 0, 0},   {85, 0, 85},   {170, 170, 0}, {255, 255, 170},
    {85, 85, 85},  {170, 170, 170}, {85, 85, 255}, {85, 255, 255},
    {170, 0, 0},   {255, 0, 255}, {255, 255, 0}, {0, 255, 0}}};

// The default palette: the sixteen CGA colours, 6 brown.
inline constexpr std::array<Rgb, 16> kDefaultColours{{
    {0, 0, 0},     {0, 0, 170},   {0, 170, 0},   {0, 170, 170},
    {170, 0, 0},   {170, 0, 170}, {170, 85, 0},  {170, 170, 170},
    {85, 85, 85},  {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};
// clang-format on

inline Rgb programColour(int attribute) { return kProgramColours.at(static_cast<std::size_t>(attribute)); }
inline Rgb defaultColour(int attribute) { return kDefaultColours.at(static_cast<std::size_t>(attribute)); }

// Whether each of the palette's sixteen entries shows the colour of the table.
inline ::testing::AssertionResult showsColours(const Palette& palette, const std::array<Rgb, 16>& colours) {
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb shown = egaColour(palette[i]);
    if (shown != colours[i]) {
      return ::testing::AssertionFailure()
             << "attribute " << i << " shows " << int{shown.red} << "," << int{shown.green} << "," << int{shown.blue}
             << ", not " << int{colours[i].red} << "," << int{colours[i].green} << "," << int{colours[i].blue};
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tunedeck::testing
