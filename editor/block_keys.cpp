// Blocks of notes: V marks a run from the cursor, which the cursor keys then
// stretch; Y copies it, X cuts it and the song closes up, I puts the copied
// notes in before the cursor. Without a mark Y and X take the cursor's note.
// Cuts and pastes go into the history like every other change.

#include <algorithm>

#include "editor/editor_keys.h"

namespace tunedeck {
namespace {

std::string notesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

// What the notes just copied or cut are for.
std::string copiedText(const EditorSession& session, std::string_view how) {
  const std::size_t count = session.copiedNotes.size();
  return " " + notesText(count) + " " + std::string(how) + "; [I] puts " + (count == 1 ? "it" : "them") +
         " in before the cursor.";
}

// The marked run, else the cursor's note; nothing on an empty song.
std::optional<NoteRun> runToTake(const EditorSession& session) {
  if (const std::optional<NoteRun> run = markedRun(session)) return run;
  if (!session.cursorOnSong()) return std::nullopt;
  return NoteRun{session.cursorIndex, session.cursorIndex};
}

void copyRun(EditorSession& session, const NoteRun& run) {
  session.copiedNotes.assign(session.song.entries.begin() + (run.first - 1), session.song.entries.begin() + run.last);
}

std::vector<NoteEntry> wholeTable(const EditorSession& session) {
  return {session.song.entries.begin(), session.song.entries.end()};
}

// Keeps the step that turned `before` into the table as it is now, and shows it.
void keepBlockStep(EditorSession& session, int index, int countBefore, std::vector<NoteEntry> before) {
  SongChange change{ChangeKind::Block, index, session.cursorField, countBefore, {}, {}};
  change.countAfter = session.noteCount;
  change.cursorAfter = session.cursorIndex;
  change.tableBefore = std::move(before);
  change.tableAfter = wholeTable(session);
  keepChange(session, change);
  for (int j = 1; j <= std::max(countBefore, session.noteCount); ++j) drawNote(session, j);
  drawCell(session, session.cursorIndex, session.cursorField, true);
}

}  // namespace

void clearMark(EditorSession& session) {
  const std::optional<NoteRun> run = markedRun(session);
  session.markStart.reset();
  if (!run) return;
  for (int j = run->first; j <= run->last; ++j) drawNote(session, j);
  drawCell(session, session.cursorIndex, session.cursorField, true);
}

void redrawMarkChange(EditorSession& session, const std::optional<NoteRun>& before) {
  const std::optional<NoteRun> after = markedRun(session);
  if (before == after) return;
  int first = kSongCapacity;
  int last = 0;
  for (const std::optional<NoteRun>& run : {before, after}) {
    if (!run) continue;
    first = std::min(first, run->first);
    last = std::max(last, run->last);
  }
  for (int j = first; j <= std::min(last, session.noteCount); ++j) drawNote(session, j);
  drawCell(session, session.cursorIndex, session.cursorField, true);
}

EditorStep markKey(EditorSession& session, char) {
  if (session.markStart) {
    clearMark(session);
  } else if (session.cursorOnSong()) {
    session.markStart = session.cursorIndex;
  }
  return EditorStep::Continue;
}

EditorStep copyKey(EditorSession& session, char) {
  const std::optional<NoteRun> run = runToTake(session);
  if (!run) return EditorStep::Continue;
  copyRun(session, *run);
  clearMark(session);
  showMessage(session, copiedText(session, "copied"));
  return EditorStep::Continue;
}

EditorStep cutKey(EditorSession& session, char) {
  const std::optional<NoteRun> run = runToTake(session);
  if (!run) return EditorStep::Continue;
  copyRun(session, *run);
  session.markStart.reset();
  const int countBefore = session.noteCount;
  std::vector<NoteEntry> before = wholeTable(session);
  const int taken = run->last - run->first + 1;
  for (int i = 0; i < taken; ++i) closePlaceAt(session, run->first);
  drawCell(session, session.cursorIndex, session.cursorField, false);
  session.cursorIndex = std::max(1, std::min(run->first, session.noteCount));
  keepBlockStep(session, run->first, countBefore, std::move(before));
  showMessage(session, copiedText(session, "cut"));
  return EditorStep::Continue;
}

EditorStep pasteKey(EditorSession& session, char) {
  const int count = static_cast<int>(session.copiedNotes.size());
  if (count == 0) {
    showMessage(session, " Nothing to put in: [Y] copies notes, [X] cuts them.");
    return EditorStep::Continue;
  }
  if (session.noteCount + count > kSongCapacity) {
    showMessage(session, " " + notesText(session.copiedNotes.size()) + (count == 1 ? " does" : " do") +
                             " not fit: a song holds 100 notes.");
    return EditorStep::Continue;
  }
  clearMark(session);
  // On an empty song the notes become the song.
  const int index = std::min(session.cursorIndex, session.noteCount + 1);
  const int countBefore = session.noteCount;
  std::vector<NoteEntry> before = wholeTable(session);
  for (int i = 0; i < count; ++i) openPlaceAt(session, index);
  std::copy(session.copiedNotes.begin(), session.copiedNotes.end(), session.song.entries.begin() + (index - 1));
  drawCell(session, session.cursorIndex, session.cursorField, false);
  session.cursorIndex = index;
  keepBlockStep(session, index, countBefore, std::move(before));
  return EditorStep::Continue;
}

}  // namespace tunedeck
