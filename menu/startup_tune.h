#pragma once

#include "music/tone_generator.h"

namespace tunedeck {

inline constexpr const char* kStartupTune = "mb T175 O2 C2 E4 G4 A3 E8 A2 P16 O3 C2 D4 O2 G4 O3 C1 P4 mf";

// Plays the start-up tune and returns when it has sounded.
void playStartupTune(ToneGenerator& tones);

}  // namespace tunedeck
