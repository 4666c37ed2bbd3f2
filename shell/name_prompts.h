#pragma once
// The File-name prompt and the Save-as prompt: both leave their result in
// the shell's currentFile.

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tunedeck {

// The File-name prompt with its box's top row (both callers pass 18).
void askFileName(Shell& shell, int topRow);

// The File-name prompt with the characters typed into it, as a key each,
// for a name given beforehand (the command line's): shows it as typing them
// would and returns the name Enter would give, with the prompt's rules (up
// to 8 characters, ".sng" added).
std::string typeFileName(Shell& shell, int topRow, std::string_view characters);

// The Save-as prompt for a new song's working file "default.sng".
void askSaveName(Shell& shell, int topRow);

}  // namespace tunedeck
