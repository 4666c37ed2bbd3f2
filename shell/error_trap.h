#pragma once
// The program-wide error trap: at most one recovery in force, chosen by the
// activity that starts; a failing operation hands its error to it.

#include "shell/shell.h"

namespace tunedeck {

enum class Recovery { MissingFile, Template, Rename };

// Makes the shell's trap the program-wide error handler (console/failure.h).
void installErrorTrap(Shell& shell);

// Makes the recovery the one in force, replacing the previous one.
void putRecoveryInForce(Recovery recovery);

// Waits for one key and drops it.
void waitForAnyKey(Console& console);

}  // namespace tunedeck
