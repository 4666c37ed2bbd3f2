#pragma once
// What the programs say about their sound (no device, a device lost, its
// buffer grown), told on standard error once the screen is given back, so
// that no screen of the program changes and the user can still read it.

#include <cstdio>
#include <string>
#include <string_view>

#include "sound/device/audio_platform.h"

namespace tunedeck {

// Each line once, after the opening's own notice (already shown or not).
inline void printSoundNotices(std::string_view program, const std::string& openingNotice, const SoundNotices* changes,
                              bool openingShown) {
  for (const std::string& line : soundNoticesAtEnd(openingNotice, changes)) {
    if (openingShown && line == openingNotice) continue;
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), line.c_str());
  }
}

}  // namespace tunedeck
