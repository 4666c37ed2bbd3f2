#pragma once
// The main program's shared state, alive for the whole run.

#include <array>
#include <optional>
#include <string>

#include "base/failure.h"

namespace tunedeck {

// The activity that runs or ran last.
enum class Mode { None, Audition, Record, Playback, Editor, Save };

// Set by the rename recovery, cleared and tested by the Save-as prompt.
enum class RenameFlag { Unset, Clear, Set };

// The error trap's recoveries, one of which the activity that starts puts in force.
enum class Recovery { MissingFile, Template, Rename };

// What a failure of a recovery's own fallback write does.
enum class FallbackFailure {
  EndsProgram,  // not trapped again: the program ends with its message
  GivesUp,      // the recovery gives up, and the operation it recovers fails
};

inline constexpr int kSongTitleCount = 11;

struct SharedState {
  Mode currentMode = Mode::None;
  std::string currentFile;
  RenameFlag renameFailed = RenameFlag::Unset;
  // Index 0-10 holds titles 1-11, each exactly 10 characters.
  std::array<std::string, kSongTitleCount> songTitles;
  // The error trap's own state: the recovery in force, none before the first
  // activity chose one, and whether a recovery is running now.
  std::optional<Recovery> recoveryInForce;
  bool recoveryRunning = false;
  // How a failure of the running recovery's own write ends (the editor's template gives up).
  FallbackFailure fallbackFailure = FallbackFailure::EndsProgram;
  // Why the last template recovery gave up (its "default.sng" could not be written), for the editor to show.
  std::optional<ErrorKind> templateWriteFailure;
  // Where the editor's fallbacks put a song they found in "default.sng", for the editor to say on row 21.
  std::optional<std::string> keptSongMessage;
};

}  // namespace tunedeck
