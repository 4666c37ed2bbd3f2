#pragma once
// The main program from its first screen to its exit.

#include "menu/main_menu.h"

namespace tunedeck {

// Whether the start-up greets with its tune (--no-intro skips it).
enum class StartupTune { Played, Skipped };

// Fills the song titles, sets up the display, greets with the start-up tune
// and runs the Main menu; returns the exit status. An activity given as
// `first` runs once after the start-up, before the Main menu (a song named
// on the command line). Without the tune the piano and what follows it come
// at once.
int runTunedeck(Shell& shell, const MenuActivities& activities, const ActivityEntry& first = nullptr,
                StartupTune tune = StartupTune::Played);

}  // namespace tunedeck
