#pragma once
// What every activity of the main program works with: the services and the
// shared state.

#include "console/console.h"
#include "music/tone_generator.h"
#include "shell/shared_state.h"

namespace tunedeck {

struct Shell {
  Console& console;
  ToneGenerator& tones;
  SharedState state;
  // How the keyboard instrument reads its keys: by their places, so that they
  // form the same piano on every layout, unless the user asked for characters.
  KeyReading instrumentKeys = KeyReading::ByPosition;
};

}  // namespace tunedeck
