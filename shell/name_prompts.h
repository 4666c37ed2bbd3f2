#pragma once
// The File-name prompt and the Save-as prompt: both leave their result in
// the shell's currentFile.

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tunedeck {

// What the File-name prompt asks a name for: the label beside its field,
// and the order of the songs Tab offers (to play, all in one order; to edit,
// and in the Save-as prompt, the folder's, where the editor saves, before
// those that ship).
enum class FileNameUse { Play, Edit };

enum class Arrow { Up, Down };

// The cells of both prompts' name field: the longest name they take, ".sng" not counted.
inline constexpr int kNameFieldCells = 8;

// What a caller shows beside the File-name prompt (Playback's title list):
// drawn with the prompt's box and moved by Up and Down while the prompt
// waits. The prompt puts its own colour and cursor back after each move.
class PromptCompanion {
 public:
  virtual ~PromptCompanion() = default;
  virtual void draw() = 0;
  virtual void arrow(Arrow direction) = 0;
};

// The File-name prompt with its box's top row (both callers pass 18) and
// what stands beside it, if anything.
void askFileName(Shell& shell, int topRow, FileNameUse use, PromptCompanion* beside = nullptr);

// The File-name prompt with the characters typed into it, as a key each,
// for a name given beforehand (the command line's): shows it as typing them
// would and returns the name Enter would give, with the prompt's rules (up
// to 8 characters, ".sng" added).
std::string typeFileName(Shell& shell, int topRow, FileNameUse use, PromptCompanion* beside,
                         std::string_view characters);

// The Save-as prompt for a new song's working file "default.sng".
void askSaveName(Shell& shell, int topRow);

}  // namespace tunedeck
