#include "menu/startup_tune.h"

namespace tunedeck {

// The string starts in Background mode and ends in Foreground mode, so
// playMusic returns only when the whole tune, its last pause included, has
// sounded, and every later tone of the program waits for the one before.
// Like a song it is known ahead, so it sounds through the song's buffer.
void playStartupTune(ToneGenerator& tones) {
  const SongTones song(tones);
  tones.playMusic(kStartupTune);
}

}  // namespace tunedeck
