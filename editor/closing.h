#pragma once
// Closing the window while the song holds changes not yet saved: instead of
// ending at once, the editor asks on row 21 whether to save them first.

#include <optional>
#include <string>

#include "editor/editor_session.h"

namespace tunedeck {

inline constexpr std::string_view kUnsavedChangesQuestion =
    " Unsaved changes: [S] save, [Esc] leave, any other key stays.";

// The song as it stands counts as saved: it was just loaded or written.
void rememberSavedSong(EditorSession& session);
// The song's notes differ from what was loaded or last written.
bool unsavedChanges(const EditorSession& session);

// The key loop's next key; nothing when instead the user closed the window.
// While the song holds unsaved changes a close is held back for the loop,
// and a window that another program destroys leaves them kept for the next
// start (keepUnsavedEdits).
std::optional<std::string> readEditorKey(EditorSession& session);

// Answers a close the key loop was told of: ends the program at once when
// nothing is unsaved; else asks. [S] saves as the editor's [S] does and
// ends (a failed save keeps the song in the editor, its message shown),
// [Esc] ends without saving, any other key goes back to editing. Closing
// the window again while it asks ends the program at once.
EditorStep answerCloseRequest(EditorSession& session);

// While it lives, the window's close is the editor's to answer; afterwards
// closing ends the program at once again.
struct CloseAnswered {
  explicit CloseAnswered(Console& onConsole) : console(onConsole) {}
  ~CloseAnswered() {
    console.setOnClose(OnClose::End);
    console.setOnWindowLost({});
  }
  CloseAnswered(const CloseAnswered&) = delete;
  CloseAnswered& operator=(const CloseAnswered&) = delete;
  Console& console;
};

}  // namespace tunedeck
