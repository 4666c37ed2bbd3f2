// The keys that change the song. Each acts only in its own field and leaves
// the cursor where it is; number and name are always set from the same row of
// a name table, so the grid shows what the song holds.

#include <span>

#include "editor/editor_keys.h"
#include "editor/name_tables.h"

namespace tunedeck {
namespace {

struct SharpStep {
  std::string_view from;
  std::string_view to;
};

// The sharp of each natural that has one; E has none and goes up to F.
// clang-format off
constexpr std::array<SharpStep, 6> kSharpSteps{{
    {"C ", "C#"}, {"D ", "D#"}, {"E ", "F "}, {"F ", "F#"}, {"G ", "G#"}, {"A ", "A#"},
}};
// clang-format on

void setNoteName(NoteEntry& entry, const NameEntry& row) {
  entry.baseFrequency = row.value;
  entry.noteName = row.name;
}

// Shows the changed cell, still under the cursor, and lets the note sound.
void showAndSound(EditorSession& session, int times) {
  drawCell(session, session.cursorIndex, session.cursorField, true);
  for (int i = 0; i < times; ++i) soundEntry(session, session.cursorEntry());
}

void octaveDigit(EditorSession& session, int digit) {
  if (digit >= 1 && digit <= 5) {
    NoteEntry& entry = session.cursorEntry();
    const NameEntry& row = kOctaveTable[static_cast<std::size_t>(digit - 1)];
    entry.octaveFactor = row.value;
    entry.octaveName = row.name;
  }
  showAndSound(session, 1);
}

void durationDigit(EditorSession& session, int digit) {
  // Keys 1-9 pick rows 1-9, key 0 the tenth.
  const int row = digit == 0 ? 10 : digit;
  const NameEntry& length = kDurationTable[static_cast<std::size_t>(row - 1)];
  NoteEntry& entry = session.cursorEntry();
  entry.durationTicks = length.value;
  entry.durationName = length.name;
  showAndSound(session, 1);
}

void sharpen(EditorSession& session) {
  NoteEntry& entry = session.cursorEntry();
  for (const SharpStep& step : kSharpSteps) {
    if (entry.noteName == step.from) {
      setNoteName(entry, entryNamed(kNoteNameTable, step.to));
      // The changed note sounds twice so the step up is heard.
      showAndSound(session, 2);
      return;
    }
  }
  showAndSound(session, 1);
}

}  // namespace

EditorStep noteLetterKey(EditorSession& session, char key) {
  if (session.cursorField != EditField::Note || !session.cursorOnSong()) return EditorStep::Continue;
  const char name[] = {key, ' '};
  setNoteName(session.cursorEntry(), entryNamed(kNoteNameTable, std::string_view(name, 2)));
  showAndSound(session, 1);
  return EditorStep::Continue;
}

EditorStep restKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note || !session.cursorOnSong()) return EditorStep::Continue;
  session.cursorEntry() = kRestEntry;
  drawNote(session, session.cursorIndex);
  drawCell(session, session.cursorIndex, EditField::Note, true);
  return EditorStep::Continue;
}

EditorStep digitKey(EditorSession& session, char key) {
  if (!session.cursorOnSong()) return EditorStep::Continue;
  const int digit = key - '0';
  switch (session.cursorField) {
    case EditField::Note:
      if (digit == 3) {
        sharpen(session);
      } else {
        showAndSound(session, 1);
      }
      break;
    case EditField::Octave:
      octaveDigit(session, digit);
      break;
    case EditField::Duration:
      durationDigit(session, digit);
      break;
  }
  return EditorStep::Continue;
}

EditorStep sharpKey(EditorSession& session, char) {
  // "#" is the sharp's own sign, so in a note cell it acts as "3" does; it sets no octave or length.
  if (session.cursorField == EditField::Note) return digitKey(session, '3');
  return EditorStep::Continue;
}

EditorStep insertKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note) return EditorStep::Continue;
  // A full song loses its last note to the shift.
  if (session.noteCount < kSongCapacity) ++session.noteCount;
  for (int j = session.noteCount; j > session.cursorIndex; --j) session.entry(j) = session.entry(j - 1);
  session.cursorEntry() = kRestEntry;
  redrawSong(session);
  drawCell(session, session.cursorIndex, EditField::Note, true);
  return EditorStep::Continue;
}

EditorStep deleteKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note) return EditorStep::Continue;
  const int index = session.cursorIndex;
  const int oldLast = session.noteCount;
  if (index > 1 && index == oldLast) {
    --session.noteCount;
    drawNote(session, oldLast);  // now past the end: blanks
    session.cursorIndex = index - 1;
    drawCell(session, session.cursorIndex, EditField::Note, true);
  } else if (index < oldLast) {
    --session.noteCount;
    for (int j = index; j <= session.noteCount; ++j) session.entry(j) = session.entry(j + 1);
    redrawSong(session);
    drawNote(session, oldLast);
    drawCell(session, index, EditField::Note, true);
  }
  // The only note of a song cannot be deleted.
  return EditorStep::Continue;
}

}  // namespace tunedeck
