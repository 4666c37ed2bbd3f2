// The history of one editor session: U takes back the last change to the
// song, Ctrl-R puts back what U took, as far back as the session goes. A
// new change after U drops the changes that were taken back. Each step
// brings the cursor to the changed note and lets it sound as its key did.

#include <algorithm>

#include "editor/editor_keys.h"

namespace tunedeck {
namespace {

// Where the key that made the change left the cursor: Del on the last note
// goes back to the note before it.
int indexAfter(const SongChange& change) {
  if (change.kind == ChangeKind::Block) return change.cursorAfter;
  const bool lastDeleted = change.kind == ChangeKind::Delete && change.index == change.countBefore;
  return lastDeleted ? change.index - 1 : change.index;
}

void takeBack(EditorSession& session, const SongChange& change) {
  switch (change.kind) {
    case ChangeKind::Entry:
      session.entry(change.index) = change.before;
      break;
    case ChangeKind::Insert: {
      const int countAfter = session.noteCount;
      closePlaceAt(session, change.index);
      session.entry(countAfter) = change.before;
      break;
    }
    case ChangeKind::Delete:
      openPlaceAt(session, change.index);
      session.entry(change.index) = change.before;
      break;
    case ChangeKind::Block:
      std::copy(change.tableBefore.begin(), change.tableBefore.end(), session.song.entries.begin());
      break;
  }
  session.noteCount = change.countBefore;
}

void putBack(EditorSession& session, const SongChange& change) {
  switch (change.kind) {
    case ChangeKind::Entry:
      session.entry(change.index) = change.after;
      break;
    case ChangeKind::Insert:
      openPlaceAt(session, change.index);
      session.entry(change.index) = change.after;
      break;
    case ChangeKind::Delete:
      closePlaceAt(session, change.index);
      break;
    case ChangeKind::Block:
      std::copy(change.tableAfter.begin(), change.tableAfter.end(), session.song.entries.begin());
      session.noteCount = change.countAfter;
      break;
  }
}

// Draws the song again as far as it reached before or after the step (the
// cells past its end as blanks), then the cursor on the changed note, which
// sounds as its key let it.
void showStep(EditorSession& session, int countBefore, int countAfter, int index, EditField field, int timesSounded) {
  drawCell(session, session.cursorIndex, session.cursorField, false);
  for (int j = 1; j <= std::max(countBefore, countAfter); ++j) drawNote(session, j);
  session.cursorIndex = index;
  session.cursorField = field;
  drawCell(session, index, field, true);
  for (int i = 0; i < timesSounded; ++i) soundEntry(session, session.cursorEntry());
}

}  // namespace

void keepChange(EditorSession& session, const SongChange& change) {
  SongHistory& history = session.history;
  history.changes.resize(history.applied);
  history.changes.push_back(change);
  history.applied = history.changes.size();
}

EditorStep undoKey(EditorSession& session, char) {
  SongHistory& history = session.history;
  if (history.applied == 0) return EditorStep::Continue;
  session.markStart.reset();  // the whole song is drawn again below
  const SongChange& change = history.changes[--history.applied];
  const int countNow = session.noteCount;
  takeBack(session, change);
  showStep(session, countNow, session.noteCount, change.index, change.field, change.timesSounded);
  return EditorStep::Continue;
}

EditorStep redoKey(EditorSession& session, char) {
  SongHistory& history = session.history;
  if (history.applied == history.changes.size()) return EditorStep::Continue;
  session.markStart.reset();
  const SongChange& change = history.changes[history.applied++];
  const int countNow = session.noteCount;
  putBack(session, change);
  showStep(session, countNow, session.noteCount, indexAfter(change), change.field, change.timesSounded);
  return EditorStep::Continue;
}

}  // namespace tunedeck
