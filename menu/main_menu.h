#pragma once
// The Main menu loop and the exit sequence. The activities come as a table
// from the program's entry, so the shell does not depend on them.

#include <functional>
#include <string>

#include "shell/shell.h"

namespace tunedeck {

// An activity the menu starts; the program's entry binds what it owns for it.
using ActivityEntry = std::function<void(Shell& shell)>;

struct MenuActivities {
  ActivityEntry audition = nullptr;   // key A, after drawKeyboardScreen is drawn by the entry itself
  ActivityEntry recording = nullptr;  // key R
  ActivityEntry playback = nullptr;   // key P
  ActivityEntry editor = nullptr;     // key E
  // A song file dropped on the window at the menu, by its path: played as --play plays it.
  std::function<void(Shell& shell, const std::string& path)> playDropped = nullptr;
};

// Runs until Esc, then runs exitProgram and returns its exit status (0);
// the program's entry returns it from main, so the display is restored on the way out.
int runMainMenu(Shell& shell, const MenuActivities& activities);

// What the menu's key (upper case: 'A', 'R', 'P', 'E', 'I', 'M') starts, as if it had been typed there.
void runMenuChoice(Shell& shell, const MenuActivities& activities, char key);

// The exit sequence; returns the exit status.
int exitProgram(Shell& shell);

}  // namespace tunedeck
