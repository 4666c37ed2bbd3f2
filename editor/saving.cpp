// [S] saves and goes on editing, [Q] saves and leaves, [Esc] leaves without
// saving. A song still in the working file "default.sng" is given a name with
// the Save-as prompt first.

#include <string>

#include "editor/closing.h"
#include "editor/editor_keys.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "shell/name_prompts.h"
#include "songfile/kept_song.h"

namespace tunedeck {
namespace {

constexpr int kSavePromptRow = 20;
constexpr int kSaveAndExitPromptRow = 19;
constexpr int kInnerWidth = 71;  // inside the frame, columns 5-75

// A recovery that moved the save to another file counts as a failure too:
// the song did not reach the file the user chose.
bool savedUnder(EditorSession& session, const std::string& target) {
  return writeSong(session) && session.shell.state.currentFile == target;
}

// Stays on row 21 until the next key, so a failed save is never silent; the
// next save asks for a name, as the one chosen could not be written.
void showSaveFailed(EditorSession& session, const std::string& target) {
  showMessage(session, " Save failed: " + target + " could not be written.");
  session.nameNeeded = true;
}

// A new song, a song longer than the editor shows and any song after a
// failed save are given a name first.
bool needsName(const EditorSession& session) {
  return session.nameNeeded || isWorkingFile(session.shell.state.currentFile);
}

// The legend rows and the file name after a Save-as prompt covered them.
void repaintAfterPrompt(EditorSession& session) {
  drawLegend(session.console());
  clearMessageRow(session.console());
  drawFileName(session);
}

}  // namespace

// Writes notes 1 to noteCount to currentFile and commits the file; false
// when any step failed, so the song did not reach the disk as it stands.
bool writeSong(EditorSession& session) {
  if (openSongForWriting(session.shell.state.currentFile, WriteMode::Replace) != Outcome::Done) return false;
  bool written = true;
  for (int index = 1; index <= session.noteCount && written; ++index)
    written = writeNoteRecord(noteRecordOf(session.entry(index))) == Outcome::Done;
  // Closed even after a failed write, so no file stays open.
  const bool committed = closeSong() == Outcome::Done;
  if (written && committed) rememberSavedSong(session);
  return written && committed;
}

void endEditor(EditorSession& session) {
  alreadyReported(closeSong());
  drawFurniture(session.console());
}

EditorStep saveKey(EditorSession& session, char) {
  alreadyReported(closeSong());
  if (needsName(session)) {
    askSaveName(session.shell, kSavePromptRow);
    repaintAfterPrompt(session);
  }
  const std::string target = session.shell.state.currentFile;
  if (savedUnder(session, target)) {
    session.nameNeeded = false;
    const int count = session.noteCount;
    showMessage(session, " " + target + " saved (" + std::to_string(count) + (count == 1 ? " note)." : " notes)."));
  } else {
    showSaveFailed(session, target);
  }
  return EditorStep::Continue;
}

EditorStep saveAndExitKey(EditorSession& session, char) {
  alreadyReported(closeSong());
  const bool prompted = needsName(session);
  if (prompted) {
    SharedState& state = session.shell.state;
    state.currentMode = Mode::Save;
    askSaveName(session.shell, kSaveAndExitPromptRow);
    putRecoveryInForce(session.shell, Recovery::Rename);
    // Fails in the normal course (the prompt has moved the file already, or
    // the name is the working file itself); the failure only sets renameFailed.
    alreadyReported(renameSongFile(std::string(kWorkingFile), state.currentFile));
  }
  const std::string target = session.shell.state.currentFile;
  if (!savedUnder(session, target)) {
    // The song stays in the editor; the prompt's box reached up to row 19.
    if (prompted) {
      Console& console = session.console();
      console.setColor(kScreenColour.foreground, kScreenColour.background);
      console.locate(kSaveAndExitPromptRow, 5);
      console.printSpaces(kInnerWidth);
      repaintAfterPrompt(session);
    }
    showSaveFailed(session, target);
    return EditorStep::Continue;
  }
  endEditor(session);
  return EditorStep::End;
}

// Esc clears a mark first; over unsaved changes it asks once, and the next
// key answers (answerLeaveQuestion).
EditorStep escapeKey(EditorSession& session, char) {
  if (session.markStart) {
    clearMark(session);
    return EditorStep::Continue;
  }
  if (unsavedChanges(session)) {
    showMessage(session, kUnsavedChangesQuestion);
    session.leaveAsked = true;
    return EditorStep::Continue;
  }
  endEditor(session);
  return EditorStep::End;
}

EditorStep answerLeaveQuestion(EditorSession& session, const std::string& key) {
  session.leaveAsked = false;
  // The question is one column longer than the message row clears.
  clearMessage(session);
  printAt(session.console(), 21, 5, kLegendColour, std::string(kUnsavedChangesQuestion.size(), ' '));
  if (key == keys::kEscape) {
    endEditor(session);
    return EditorStep::End;
  }
  if (key == "S") {
    saveKey(session, 'S');
    if (unsavedChanges(session)) return EditorStep::Continue;  // the failed save is told on row 21
    endEditor(session);
    return EditorStep::End;
  }
  return EditorStep::Continue;
}

}  // namespace tunedeck
