#pragma once
// The audition loop, the keyboard instrument's normal mode: each note key
// plays one note of the current length and lights it on the piano; in record
// mode every note and rest is also written to the open song file.

#include "shell/shell.h"

namespace tunedeck {

// Runs until Q or Esc (or Q in sustain mode), then closes the song file and
// draws the furniture. Reads currentMode; the keyboard screen is already drawn.
void runAudition(Shell& shell);

// The Main menu's audition entry: the keyboard screen, then the loop.
void runAuditionActivity(Shell& shell);

}  // namespace tunedeck
