#pragma once
// The main program from its first screen to its exit.

#include "menu/main_menu.h"

namespace tunedeck {

// Fills the song titles, sets up the display, greets with the start-up tune
// and runs the Main menu; returns the exit status. An activity given as
// `first` runs once after the start-up, before the Main menu (a song named
// on the command line).
int runTunedeck(Shell& shell, const MenuActivities& activities, const ActivityEntry& first = nullptr);

}  // namespace tunedeck
