#pragma once
// The program-wide error trap: at most one recovery in force, chosen by the
// activity that starts; a failing operation hands its error to it.
//
// A failure with no recovery in force, or one raised while a recovery runs
// (its own file writes included), ends the program with the error's message;
// only in the editor does a template that cannot be written make the failed
// operation fail instead (Outcome::Ended), so the song on screen is kept.
// The recovery's answer tells the failed operation what to do next
// (base/failure.h): MissingFile and Template say Retry, Rename says
// Continue; runTrapped turns a retry that fails again into Outcome::Ended,
// and the activity then takes its own ending path.

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tunedeck {

// Makes the shell's trap the program-wide error handler (base/failure.h),
// with no recovery in force yet. The trap's state lives in the shell's
// shared state; the shell must outlive the handler or the next install.
void installErrorTrap(Shell& shell);

// Makes the recovery the one in force, replacing the previous one.
void putRecoveryInForce(Shell& shell, Recovery recovery);

// What the MissingFile recovery makes the current file, for playback to open
// instead of a missing song: the working file, by the name playback shows.
inline constexpr std::string_view kPlaybackFallback = "DEFAULT.sng";

// Before a fallback rewrites "default.sng": moves a song found there to the
// next free name "default1.sng", "default2.sng", ... and returns the line
// that says where it went (nothing when the file held no song); false in
// `mayRewrite` when a song is there that could not be moved, which the
// fallback must then leave as it is.
struct WorkingSongKept {
  bool mayRewrite = true;
  std::optional<std::string> message;
};
WorkingSongKept keepSongInWorkingFile();

// Waits for one key and drops it; a key typed before the call ends it at once.
void waitForAnyKey(Console& console);

// A failure the trap could not repair, in its words ("Path/File access
// error"), where the missing-file recovery shows its message; until a key.
void showFailureUntilKey(Console& console, ErrorKind kind);

// The missing-file recovery's falling buzz, also the answer to a song name
// that cannot be used: short tones from 140 Hz down, then a long low one that
// is still sounding when this returns.
void soundFallingBuzz(ToneGenerator& tones);

}  // namespace tunedeck
