/*
 * Sets the console's colours from kProgramPalette, one attribute at a time.
 */
#include "shell/palette.h"

namespace tunedeck {

void loadProgramPalette(Console& console) {
  for (int attribute = 0; attribute < static_cast<int>(kProgramPalette.size()); ++attribute) {
    // The index is the attribute: 3 gets 63, white.
    console.setPalette(attribute, kProgramPalette[static_cast<std::size_t>(attribute)]);
  }
}

}  // namespace tunedeck
