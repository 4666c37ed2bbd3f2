#pragma once
// The key handlers of the song editor, by role. The key loop hands each the
// session and the key's character or scan code (letters already upper case).

#include <string>

#include "editor/editor_session.h"

namespace tunedeck {

// Cursor movement (cursor_keys.cpp); none of these changes the song.
void moveCursorTo(EditorSession& session, int index, EditField field);
EditorStep cursorRightKey(EditorSession& session, char key);
EditorStep cursorLeftKey(EditorSession& session, char key);  // also Backspace
EditorStep cursorDownKey(EditorSession& session, char key);
EditorStep cursorUpKey(EditorSession& session, char key);
EditorStep homeKey(EditorSession& session, char key);
EditorStep endKey(EditorSession& session, char key);

// Editing (editing_keys.cpp).
EditorStep noteLetterKey(EditorSession& session, char key);  // C D E F G A B
EditorStep restKey(EditorSession& session, char key);        // R
EditorStep digitKey(EditorSession& session, char key);       // 0-9: octave, duration or the sharp
EditorStep sharpKey(EditorSession& session, char key);       // #: the sharp, in a note cell only
EditorStep insertKey(EditorSession& session, char key);
EditorStep deleteKey(EditorSession& session, char key);
// The table moves for Ins and Del, without drawing: a place opened at index
// (a full song loses its last note), or the note at index taken out.
void openPlaceAt(EditorSession& session, int index);
void closePlaceAt(EditorSession& session, int index);

// Blocks (block_keys.cpp).
EditorStep markKey(EditorSession& session, char key);   // V: marks from the cursor, or clears the mark
EditorStep copyKey(EditorSession& session, char key);   // Y
EditorStep cutKey(EditorSession& session, char key);    // X
EditorStep pasteKey(EditorSession& session, char key);  // I: the copied notes before the cursor
void clearMark(EditorSession& session);
// Draws again the notes that came into or left the marked run since `before`.
void redrawMarkChange(EditorSession& session, const std::optional<NoteRun>& before);

// N: note-by-note entry on or off (editing_keys.cpp).
EditorStep noteByNoteKey(EditorSession& session, char key);

// The history (song_history.cpp). The editing keys keep each change they
// make; U takes back the last one, Ctrl-R puts it back.
void keepChange(EditorSession& session, const SongChange& change);
EditorStep undoKey(EditorSession& session, char key);  // U
EditorStep redoKey(EditorSession& session, char key);  // Ctrl-R

// Playing (playing.cpp).
// Sounds an entry's tone; a tone the generator would refuse is skipped.
void soundEntry(EditorSession& session, const NoteEntry& entry);
EditorStep enterKey(EditorSession& session, char key);
EditorStep playKey(EditorSession& session, char key);  // P: play from the cursor

// Saving and leaving (saving.cpp).
// Writes notes 1 to noteCount to currentFile; false when any step failed.
bool writeSong(EditorSession& session);
void endEditor(EditorSession& session);
EditorStep saveKey(EditorSession& session, char key);         // S
EditorStep saveAndExitKey(EditorSession& session, char key);  // Q
EditorStep escapeKey(EditorSession& session, char key);
// The key after Esc asked about unsaved changes (upper case): Esc leaves,
// [S] saves and leaves, any other key goes back to editing and does nothing else.
EditorStep answerLeaveQuestion(EditorSession& session, const std::string& key);

// Help (help_boxes.cpp).
EditorStep helpKey(EditorSession& session, char key);  // F1
void restoreUnderHelpBox(EditorSession& session);

}  // namespace tunedeck
