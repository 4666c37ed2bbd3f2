// Cursor movement in the note grid: Right and Down stop at the last note of
// the song, Left, Up and Home at note 1.

#include "editor/editor_keys.h"

namespace tunedeck {

// The old cell is redrawn while the session still names it; with the cursor set first, its
// highlight would stay behind. The index is not checked here, so callers keep it in range.
void moveCursorTo(EditorSession& session, int index, EditField field) {
  drawCell(session, session.cursorIndex, session.cursorField, false);
  session.cursorIndex = index;
  session.cursorField = field;
  drawCell(session, index, field, true);
}

EditorStep cursorRightKey(EditorSession& session, char) {
  if (session.cursorIndex < session.noteCount) {
    moveCursorTo(session, session.cursorIndex + 1, session.cursorField);
  } else {
    drawCell(session, session.cursorIndex, session.cursorField, true);
  }
  return EditorStep::Continue;
}

EditorStep cursorLeftKey(EditorSession& session, char) {
  // At note 1 the move lands on the same cell, which shows it again.
  moveCursorTo(session, session.cursorIndex > 1 ? session.cursorIndex - 1 : 1, session.cursorField);
  return EditorStep::Continue;
}

// Steps through Note, Octave and Duration, then to the Note cell one group on. With groups of 20,
// note 5 leads to 25; in a song of 30, note 15 would need 35, so the cursor stays.
EditorStep cursorDownKey(EditorSession& session, char) {
  const int index = session.cursorIndex;
  switch (session.cursorField) {
    case EditField::Note:
      moveCursorTo(session, index, EditField::Octave);
      break;
    case EditField::Octave:
      moveCursorTo(session, index, EditField::Duration);
      break;
    case EditField::Duration:
      if (index + kNotesPerGroup <= session.noteCount) moveCursorTo(session, index + kNotesPerGroup, EditField::Note);
      break;
  }
  return EditorStep::Continue;
}

// The reverse of cursorDownKey: from a Note cell it enters the group above at Duration, so 25
// leads to 5. Note 21 leads to 1, while 20 stays, which keeps the index at 1 or more.
EditorStep cursorUpKey(EditorSession& session, char) {
  const int index = session.cursorIndex;
  switch (session.cursorField) {
    case EditField::Duration:
      moveCursorTo(session, index, EditField::Octave);
      break;
    case EditField::Octave:
      moveCursorTo(session, index, EditField::Note);
      break;
    case EditField::Note:
      if (index > kNotesPerGroup) moveCursorTo(session, index - kNotesPerGroup, EditField::Duration);
      break;
  }
  return EditorStep::Continue;
}

EditorStep homeKey(EditorSession& session, char) {
  moveCursorTo(session, 1, EditField::Note);
  return EditorStep::Continue;
}

EditorStep endKey(EditorSession& session, char) {
  // Without this check an empty song would put the cursor on index 0.
  if (session.noteCount >= 1) moveCursorTo(session, session.noteCount, EditField::Note);
  return EditorStep::Continue;
}

}  // namespace tunedeck
