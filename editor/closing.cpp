// The editor's answer to the window being closed over unsaved changes.
#include "editor/closing.h"

#include "editor/editor_keys.h"
#include "console/drawing.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

// Copies notes 1 to noteCount only, so entries left beyond the song's end do not count as a
// change.
std::vector<NoteRecord> songRecords(const EditorSession& session) {
  std::vector<NoteRecord> records;
  for (int index = 1; index <= session.noteCount; ++index) records.push_back(noteRecordOf(session.song.at(index)));
  return records;
}

// The question is one column longer than the message row clears.
void clearQuestion(EditorSession& session) {
  clearMessage(session);
  printAt(session.console(), 21, 5, kLegendColour, std::string(kUnsavedChangesQuestion.size(), ' '));
}

}  // namespace

void rememberSavedSong(EditorSession& session) { session.savedSong = songRecords(session); }

bool unsavedChanges(const EditorSession& session) { return songRecords(session) != session.savedSong; }

std::optional<std::string> readEditorKey(EditorSession& session) {
  Console& console = session.console();
  const bool unsaved = unsavedChanges(session);
  console.setOnClose(unsaved ? OnClose::Ask : OnClose::End);
  // A window destroyed by another program cannot ask: the edits are kept for the next start to offer.
  if (unsaved) {
    console.setOnWindowLost(
        [&session] { static_cast<void>(keepUnsavedEdits(session.shell.state.currentFile, songRecords(session))); });
  } else {
    console.setOnWindowLost({});
  }
  return console.readKeyUnlessClosed();
}

EditorStep answerCloseRequest(EditorSession& session) {
  Console& console = session.console();
  // A save since the close may have left nothing to ask about.
  if (!unsavedChanges(session)) {
    console.endAsClosed();
    return EditorStep::End;
  }
  showMessage(session, kUnsavedChangesQuestion);
  const std::string key = upperCaseKey(console.readKey());
  // Cleared before the key is acted on: done after saveKey, it would wipe the message a failed
  // save leaves on the row.
  clearQuestion(session);
  if (key == "S") {
    saveKey(session, 'S');
    // The song itself tells whether the save worked: records that still differ mean it did not,
    // and the editor must not end.
    if (unsavedChanges(session)) return EditorStep::Continue;
    endEditor(session);
    console.endAsClosed();
    return EditorStep::End;
  }
  if (key == keys::kEscape) {
    console.endAsClosed();
    return EditorStep::End;
  }
  return EditorStep::Continue;
}

}  // namespace tunedeck
