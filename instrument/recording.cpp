#include "instrument/recording.h"

#include "instrument/audition.h"
#include "instrument/keyboard_screen.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

constexpr int kLabelRow = 11;
// Attribute 4 blinking, on the white keys of the piano picture.
constexpr int kLabelForeground = 20;
constexpr int kLabelBackground = 3;

}  // namespace

void runRecording(Shell& shell) {
  Console& console = shell.console;
  putRecoveryInForce(shell, Recovery::MissingFile);
  // Streaming: a crash keeps all but the last moment of the recording.
  if (openSongForWriting("current.sng", WriteMode::Streaming) == Outcome::Ended) {
    // The recovery has shown its message; nothing can be recorded, so the
    // activity ends here and the menu comes back over a clean screen.
    alreadyReported(closeSong());
    drawFurniture(console);
    return;
  }
  drawFurniture(console);
  drawKeyboardScreen(console);
  console.setColor(kLabelForeground, kLabelBackground);
  console.locate(kLabelRow, 35);
  console.print(" RECORDING... ");
  console.locate(kLabelRow, 56);
  console.print(" CURRENT.SNG ");
  runAudition(shell);
}

}  // namespace tunedeck
