#include "menu/startup_tune.h"

namespace tunedeck {

// The string starts in Background mode and ends in Foreground mode, so
// playMusic returns only when the whole tune, its last pause included, has
// sounded, and every later tone of the program waits for the one before.
void playStartupTune(ToneGenerator& tones) { tones.playMusic(kStartupTune); }

}  // namespace tunedeck
