// The keys that change the song. Each acts only in its own field and leaves
// the cursor where it is; number and name are always set from the same row of
// a name table, so the grid shows what the song holds.

#include <algorithm>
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

// Changes the note under the cursor and keeps the change in the history, if
// there was one; timesSounded is how the key lets the changed note sound.
template <typename Change>
void changeCursorNote(EditorSession& session, int timesSounded, Change change) {
  NoteEntry& entry = session.cursorEntry();
  const NoteEntry before = entry;
  change(entry);
  if (entry == before) return;
  keepChange(session, SongChange{ChangeKind::Entry, session.cursorIndex, session.cursorField, session.noteCount, before,
                                 entry, timesSounded});
}

void octaveDigit(EditorSession& session, int digit) {
  if (digit >= 1 && digit <= 5) {
    const NameEntry& row = kOctaveTable[static_cast<std::size_t>(digit - 1)];
    changeCursorNote(session, 1, [&row](NoteEntry& entry) {
      entry.octaveFactor = row.value;
      entry.octaveName = row.name;
    });
  }
  showAndSound(session, 1);
}

void durationDigit(EditorSession& session, int digit) {
  // Keys 1-9 pick rows 1-9, key 0 the tenth.
  const int row = digit == 0 ? 10 : digit;
  const NameEntry& length = kDurationTable[static_cast<std::size_t>(row - 1)];
  changeCursorNote(session, 1, [&length](NoteEntry& entry) {
    entry.durationTicks = length.value;
    entry.durationName = length.name;
  });
  showAndSound(session, 1);
}

void sharpen(EditorSession& session) {
  NoteEntry& entry = session.cursorEntry();
  for (const SharpStep& step : kSharpSteps) {
    if (entry.noteName == step.from) {
      // The changed note sounds twice so the step up is heard.
      changeCursorNote(session, 2,
                       [&step](NoteEntry& sharpened) { setNoteName(sharpened, entryNamed(kNoteNameTable, step.to)); });
      showAndSound(session, 2);
      return;
    }
  }
  showAndSound(session, 1);
}

// Note by note: the next note's cell is where the next letter goes. The last
// note of the song keeps the cursor, as Right does.
void goOnAfterNote(EditorSession& session) {
  if (session.noteByNote && session.cursorIndex < session.noteCount)
    moveCursorTo(session, session.cursorIndex + 1, EditField::Note);
}

}  // namespace

EditorStep noteByNoteKey(EditorSession& session, char) {
  session.noteByNote = !session.noteByNote;
  drawEditorSigns(session);
  return EditorStep::Continue;
}

EditorStep noteLetterKey(EditorSession& session, char key) {
  if (session.cursorField != EditField::Note || !session.cursorOnSong()) return EditorStep::Continue;
  const char name[] = {key, ' '};
  changeCursorNote(session, 1, [&name](NoteEntry& entry) {
    setNoteName(entry, entryNamed(kNoteNameTable, std::string_view(name, 2)));
  });
  showAndSound(session, 1);
  goOnAfterNote(session);
  return EditorStep::Continue;
}

EditorStep restKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note || !session.cursorOnSong()) return EditorStep::Continue;
  changeCursorNote(session, 0, [](NoteEntry& entry) { entry = kRestEntry; });
  drawNote(session, session.cursorIndex);
  drawCell(session, session.cursorIndex, EditField::Note, true);
  goOnAfterNote(session);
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

void openPlaceAt(EditorSession& session, int index) {
  // A full song loses its last note to the shift.
  if (session.noteCount < kSongCapacity) ++session.noteCount;
  for (int j = session.noteCount; j > index; --j) session.entry(j) = session.entry(j - 1);
}

void closePlaceAt(EditorSession& session, int index) {
  --session.noteCount;
  for (int j = index; j <= session.noteCount; ++j) session.entry(j) = session.entry(j + 1);
}

EditorStep insertKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note) return EditorStep::Continue;
  const int index = session.cursorIndex;
  const int countBefore = session.noteCount;
  const NoteEntry pushedOut = session.entry(std::min(countBefore + 1, kSongCapacity));
  openPlaceAt(session, index);
  session.cursorEntry() = kRestEntry;
  keepChange(session, SongChange{ChangeKind::Insert, index, EditField::Note, countBefore, pushedOut, kRestEntry});
  redrawSong(session);
  drawCell(session, index, EditField::Note, true);
  return EditorStep::Continue;
}

EditorStep deleteKey(EditorSession& session, char) {
  if (session.cursorField != EditField::Note) return EditorStep::Continue;
  const int index = session.cursorIndex;
  const int oldLast = session.noteCount;
  // The only note of a song cannot be deleted.
  if (oldLast <= 1 || index > oldLast) return EditorStep::Continue;
  const NoteEntry deleted = session.cursorEntry();
  closePlaceAt(session, index);
  keepChange(session, SongChange{ChangeKind::Delete, index, EditField::Note, oldLast, deleted, {}});
  if (index == oldLast) {
    drawNote(session, oldLast);  // now past the end: blanks
    session.cursorIndex = index - 1;
    drawCell(session, session.cursorIndex, EditField::Note, true);
  } else {
    redrawSong(session);
    drawNote(session, oldLast);
    drawCell(session, index, EditField::Note, true);
  }
  return EditorStep::Continue;
}

}  // namespace tunedeck
