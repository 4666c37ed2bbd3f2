// Making the song audible from the editor: Enter sounds the note under the
// cursor, [P] plays from the cursor to the end until a key is pressed.

#include <chrono>
#include <cmath>

#include "editor/editor_keys.h"
#include "music/tone_generator.h"
#include "songfile/notes.h"

namespace tunedeck {
namespace {

// [P]'s pause after each note: 500 steps of a nominal 10 us per tick of the note.
constexpr auto kPausePerTick = std::chrono::microseconds(500 * 10);

bool lengthAccepted(float ticks) { return toneDurationAccepted(ticks); }

// Only a song file can hold values the ToneGenerator refuses. Such a note is
// passed over here rather than raised, because the recovery in force would
// answer the error by rewriting "default.sng".
bool toneAccepted(const NoteEntry& entry) {
  // Only a product that rounds into the generator's range; -0.5, though it rounds to silence, is refused too.
  const float product = entry.baseFrequency * entry.octaveFactor;
  if (!(product > -0.5f && product < static_cast<float>(kHighestTone) + 0.5f)) return false;
  return lengthAccepted(entry.durationTicks) && toneFrequencyAccepted(noteTone(noteRecordOf(entry)));
}

void pauseAfterNote(Console& console, float ticks) {
  const auto pause = std::chrono::duration_cast<Nanos>(kPausePerTick * static_cast<double>(ticks));
  console.waitUntil(console.now() + pause, WakeOn::Deadline);
}

}  // namespace

void soundEntry(EditorSession& session, const NoteEntry& entry) {
  if (!toneAccepted(entry)) return;
  alreadyReported(session.shell.tones.sound(noteTone(noteRecordOf(entry)), entry.durationTicks));
}

EditorStep enterKey(EditorSession& session, char) {
  if (session.cursorOnSong()) soundEntry(session, session.cursorEntry());
  return EditorStep::Continue;
}

EditorStep playKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note || !session.cursorOnSong()) return EditorStep::Continue;
  Console& console = session.console();
  const int start = session.cursorIndex;
  int next = start;
  while (next <= session.noteCount) {
    // The key that stops the play is used up; later keys stay for the key loop.
    // Closing the window stops it too, so the key loop can ask about the changes now.
    if (!console.pollKey().empty() || console.closeRequested()) break;
    const NoteEntry& entry = session.entry(next);
    drawCell(session, next, EditField::Note, true);
    soundEntry(session, entry);
    if (lengthAccepted(entry.durationTicks)) {
      alreadyReported(session.shell.tones.sound(0, gapTicksAfter(entry.durationTicks)));
      pauseAfterNote(console, entry.durationTicks);
    }
    drawCell(session, next, EditField::Note, false);
    ++next;
  }
  if (next == start) {
    // Stopped before the first note: the highlight steps back one note.
    session.cursorIndex = start > 1 ? start - 1 : 1;
    drawCell(session, start, EditField::Note, false);
  } else {
    session.cursorIndex = next - 1;
  }
  drawCell(session, session.cursorIndex, EditField::Note, true);
  return EditorStep::Continue;
}

}  // namespace tunedeck
