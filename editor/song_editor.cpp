// The song editor's start, the loading of the song and the key loop.

#include "editor/song_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editor/closing.h"
#include "editor/editor_keys.h"
#include "editor/exporting.h"
#include "editor/name_tables.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "shell/name_prompts.h"
#include "songfile/kept_song.h"

namespace tunedeck {
namespace {

constexpr int kFilePromptRow = 18;
// A new song fills the whole table.
static_assert(kTemplateNotes == kSongCapacity);

// Redo, as in vim: the byte Ctrl-R types.
constexpr char kCtrlR = '\x12';

using KeyHandler = EditorStep (*)(EditorSession& session, char key);

struct KeyBinding {
  bool extended;  // dispatched by its scan code
  char code;
  KeyHandler handler;
};

// PgUp, PgDn and the space bar are not here: they do nothing. U and Ctrl-R
// are characters only: Alt-E (scan code 18) and Ctrl-End (117, 85 once upper-cased) do nothing.
// clang-format off
constexpr std::array<KeyBinding, 41> kKeyBindings{{
    {true, scan::kRight, cursorRightKey}, {true, scan::kLeft, cursorLeftKey},
    {true, scan::kDown, cursorDownKey},   {true, scan::kUp, cursorUpKey},
    {true, scan::kHome, homeKey},         {true, scan::kEnd, endKey},
    {true, scan::kInsert, insertKey},     {true, scan::kDelete, deleteKey},
    {true, scan::kF1, helpKey},
    {false, '\b', cursorLeftKey},  {false, '\r', enterKey},  {false, 'P', playKey},
    {false, 'C', noteLetterKey}, {false, 'D', noteLetterKey}, {false, 'E', noteLetterKey},
    {false, 'F', noteLetterKey}, {false, 'G', noteLetterKey}, {false, 'A', noteLetterKey},
    {false, 'B', noteLetterKey}, {false, 'R', restKey},
    {false, '1', digitKey}, {false, '2', digitKey}, {false, '3', digitKey}, {false, '4', digitKey},
    {false, '5', digitKey}, {false, '6', digitKey}, {false, '7', digitKey}, {false, '8', digitKey},
    {false, '9', digitKey}, {false, '0', digitKey}, {false, '#', sharpKey},
    {false, 'S', saveKey},  {false, 'Q', saveAndExitKey}, {false, '\x1b', escapeKey},
    {false, 'U', undoKey},  {false, kCtrlR, redoKey},
    {false, 'V', markKey},  {false, 'Y', copyKey},  {false, 'X', cutKey},  {false, 'I', pasteKey},
    {false, 'N', noteByNoteKey},
}};
// clang-format on

EditorStep dispatchKey(EditorSession& session, const std::string& key) {
  const bool extended = key.size() == 2 && key[0] == '\0';
  if (!extended && key.size() != 1) return EditorStep::Continue;
  const char code = extended ? key[1] : key[0];
  if (!extended) {
    if (const std::optional<EditorStep> step = exportKey(session, code)) return *step;
  }
  for (const KeyBinding& binding : kKeyBindings)
    if (binding.extended == extended && binding.code == code) return binding.handler(session, code);
  return EditorStep::Continue;
}

void writeNewSong(SharedState& state) {
  state.currentFile = kWorkingFile;
  const WorkingSongKept kept = keepSongInWorkingFile();
  state.keptSongMessage = kept.message;
  // A song that could not be moved away is edited as it is, rather than lost.
  if (!kept.mayRewrite) return;
  if (openSongForWriting(std::string(kWorkingFile), WriteMode::Replace) == Outcome::Done) {
    for (int i = 0; i < kTemplateNotes; ++i)
      if (writeNoteRecord(kTemplateRest) != Outcome::Done) break;
  }
  alreadyReported(closeSong());
}

// A value in its table gives its name; any other keeps the name of the record before.
void takeName(std::string& loaderName, std::span<const NameEntry> table, float value) {
  if (const std::optional<std::string_view> name = nameOf(table, value)) loaderName = *name;
}

// A record that cannot be read: the recovery has closed the file, and it may
// have made "default.sng" the current file and filled it with the template.
// The notes read go there too, so that the grid, row 2, the file on disk and
// what [S] writes tell one story; row 21 says how far the file could be read.
void loadStoppedEarly(EditorSession& session, const std::string& chosenFile) {
  if (session.shell.state.currentFile != chosenFile) drawFileName(session);
  if (isWorkingFile(session.shell.state.currentFile)) writeSong(session);
  showMessage(session,
              " " + chosenFile + " could be read only up to record " + std::to_string(session.noteCount) + ".");
}

// Only the first 100 notes are edited; saving them over the longer file
// would cut it short, so the user hears of it now and names the save.
void sayOnlyPartShown(EditorSession& session, const std::string& chosenFile, std::int64_t unshown) {
  showMessage(session, " " + chosenFile + " has " + std::to_string(kSongCapacity + unshown) + " notes; the first " +
                           std::to_string(kSongCapacity) + " are shown.");
  session.nameNeeded = true;
}

// Opening the song tidied its folder; a save that a crash cut off was undone then.
void sayRestored(EditorSession& session) {
  if (session.messageShown) return;
  if (const std::string notice = takeFolderNotice(); !notice.empty()) showMessage(session, " " + notice + ".");
}

void runKeyLoop(EditorSession& session) {
  const CloseAnswered closing(session.console());
  rememberSavedSong(session);
  drawEditorSigns(session);
  for (;;) {
    const std::optional<std::string> key = readEditorKey(session);
    if ((key ? handleEditorKey(session, *key) : answerCloseRequest(session)) == EditorStep::End) return;
  }
}

}  // namespace

void loadSong(EditorSession& session) {
  const std::string chosenFile = session.shell.state.currentFile;
  std::string noteName;
  std::string octaveName;
  std::string durationName;
  session.noteCount = 0;
  while (session.noteCount < kSongCapacity && !atEndOfSong()) {
    NoteRecord record;
    if (readNoteRecord(record) != Outcome::Done) {
      loadStoppedEarly(session, chosenFile);
      sayRestored(session);
      return;
    }
    takeName(noteName, kNoteNameTable, record.baseFrequency);
    takeName(octaveName, kOctaveTable, record.octaveFactor);
    takeName(durationName, kDurationTable, record.durationTicks);
    ++session.noteCount;
    session.entry(session.noteCount) =
        NoteEntry{record.baseFrequency, record.octaveFactor, record.durationTicks, noteName, octaveName, durationName};
    drawNote(session, session.noteCount);
  }
  if (const std::int64_t unshown = skipRemainingRecords(); unshown > 0) sayOnlyPartShown(session, chosenFile, unshown);
  sayRestored(session);
}

void placeCursorOnFirstNote(EditorSession& session) {
  session.cursorIndex = 1;
  session.cursorField = EditField::Note;
  drawCell(session, 1, EditField::Note, true);
}

EditorStep handleEditorKey(EditorSession& session, std::string key) {
  key = upperCaseWholeKey(std::move(key));
  if (session.leaveAsked) return answerLeaveQuestion(session, key);
  if (session.messageShown) clearMessage(session);
  const std::optional<NoteRun> markBefore = markedRun(session);
  const int countBefore = session.noteCount;
  if (dispatchKey(session, key) == EditorStep::End) return EditorStep::End;
  // A mark does not outlive a change to the song's length.
  if (session.noteCount != countBefore && session.markStart) {
    session.markStart.reset();
    for (int j = 1; j <= std::max(countBefore, session.noteCount); ++j) drawNote(session, j);
    drawCell(session, session.cursorIndex, session.cursorField, true);
  } else if (key == extendedKey(scan::kF1)) {
    // The help box's restore draws the notes it covered in their plain colours.
    redrawMarkChange(session, std::nullopt);
  } else {
    redrawMarkChange(session, markBefore);
  }
  drawEditorSigns(session);
  return EditorStep::Continue;
}

namespace {

void startEditor(Shell& shell) {
  shell.state.currentMode = Mode::Editor;
  shell.state.keptSongMessage.reset();
  putRecoveryInForce(shell, Recovery::Template);
  drawScreenFrame(shell.console);
  drawTitleBanner(shell.console);
}

void editChosenSong(Shell& shell, SongBuffer& song) {
  SharedState& state = shell.state;
  if (state.currentFile.empty()) return;
  if (state.currentFile == ".sng") writeNewSong(state);

  EditorSession session{shell, song};
  // A name that cannot be opened is replaced by a fresh "default.sng" by the
  // recovery; only when even that cannot be read does the editor give up,
  // saying why when the template itself could not be written.
  if (openSongForReading(state.currentFile) != Outcome::Done) {
    if (state.templateWriteFailure) showFailureUntilKey(shell.console, *state.templateWriteFailure);
    endEditor(session);
    return;
  }
  drawEditorScreen(session);
  loadSong(session);
  if (state.keptSongMessage) {
    clearMessageRow(shell.console);
    showMessage(session, *state.keptSongMessage);
    state.keptSongMessage.reset();
  }
  placeCursorOnFirstNote(session);
  runKeyLoop(session);
}

}  // namespace

void runSongEditor(Shell& shell, SongBuffer& song) {
  startEditor(shell);
  askFileName(shell, kFilePromptRow, FileNameUse::Edit);
  editChosenSong(shell, song);
}

void runSongEditorOn(Shell& shell, SongBuffer& song, std::string_view typedName) {
  startEditor(shell);
  shell.state.currentFile = typeFileName(shell, kFilePromptRow, FileNameUse::Edit, nullptr, typedName);
  editChosenSong(shell, song);
}

}  // namespace tunedeck
