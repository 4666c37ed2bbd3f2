#pragma once
// The File-name prompt and the Save-as prompt: both leave their result in
// the shell's currentFile.

#include "shell/shell.h"

namespace tunedeck {

// The File-name prompt with its box's top row (both callers pass 18).
void askFileName(Shell& shell, int topRow);

// The Save-as prompt for a new song's working file "default.sng".
void askSaveName(Shell& shell, int topRow);

}  // namespace tunedeck
