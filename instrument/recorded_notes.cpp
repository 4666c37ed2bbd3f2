/*
 * Passes a played note on to the song file only in Record mode.
 */
#include "instrument/recorded_notes.h"

namespace tunedeck {

Outcome recordWhenRecording(const Shell& shell, const NoteRecord& record) {
  if (shell.state.currentMode != Mode::Record) return Outcome::Done;
  return writeNoteRecord(record);
}

}  // namespace tunedeck
