#pragma once
// Sustain mode of the keyboard instrument: the held note sounds in one-tick
// steps until a key changes or stops it, with tremolo and vibrato built from
// the same steps. In record mode every tick played is one record.

#include "instrument/note_lengths.h"
#include "shell/shell.h"

namespace tunedeck {

enum class SustainExit {
  BackToAudition,  // S: the audition loop goes on
  ActivityEnded,   // Q, or a failure that ends it: the song file is closed and the furniture drawn
};

// octaveFactor is changed only for the stay (the caller recomputes its own);
// a length chosen with the digit keys stays in effect for the caller.
SustainExit runSustainMode(Shell& shell, float octaveFactor, NoteLength& length);

}  // namespace tunedeck
