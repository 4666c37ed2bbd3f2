#pragma once
// The record activity: the keyboard instrument played as in audition, with
// every note, rest and sustain tick written to "current.sng".

#include "shell/shell.h"

namespace tunedeck {

// Replaces "current.sng" with what is played. currentMode is Record (set by
// the Main menu). The file is closed on every way out.
void runRecording(Shell& shell);

}  // namespace tunedeck
