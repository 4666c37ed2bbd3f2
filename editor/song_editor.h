#pragma once
// The song editor: the [E]ditor activity of the Main menu.

#include <string>
#include <string_view>

#include "editor/editor_session.h"
#include "shell/shell.h"

namespace tunedeck {

// Runs the editor on the program's song table, which the program owns for
// the whole run; returns when the user leaves the editor.
void runSongEditor(Shell& shell, SongBuffer& song);
// The same with the name typed into the File-name prompt beforehand.
void runSongEditorOn(Shell& shell, SongBuffer& song, std::string_view typedName);

// Reads at most 100 records of the open song file into the table and draws
// them. A record that cannot be read ends the loading with the ones before it;
// a longer file is told on row 21, and its next save asks for a name.
void loadSong(EditorSession& session);

// Puts the cursor on the note name of note 1.
void placeCursorOnFirstNote(EditorSession& session);

// Upper-cases the whole key, the scan code of an extended key included, and
// hands it to its handler; keys without one do nothing.
EditorStep handleEditorKey(EditorSession& session, std::string key);

}  // namespace tunedeck
