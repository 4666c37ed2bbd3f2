#pragma once
// A song editor under test, on the shell's test rig (the test console on
// virtual time, the tone log, the error trap, a temporary working folder for
// song files): the session, its keys, and checks of its screen and files.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_session.h"
#include "editor/song_editor.h"
#include "console/testing/test_backend.h"
#include "shell/testing/shell_rig.h"

namespace tunedeck {
std::ostream& operator<<(std::ostream& out, const CellPosition& at);
}  // namespace tunedeck

namespace tunedeck::testing {

// A note from its names, its numbers taken from the name tables.
NoteEntry note(std::string_view noteName, std::string_view octaveName, std::string_view durationName);

// Notes 1 to count, each told apart by its base frequency (the note's number),
// with names cycling through the tables.
std::vector<NoteEntry> numberedSong(int count);

// A tone as the log shows it: frequency and length in ticks.
struct HeardTone {
  int frequency;
  double ticks;
};
bool operator==(const HeardTone& a, const HeardTone& b);  // lengths to within the generator's rounding to 1/22 tick
std::ostream& operator<<(std::ostream& out, const HeardTone& tone);

class EditorTest : public ::testing::Test, public ShellRigOn<TestBackend> {
 protected:
  EditorTest();

  // A session on these notes, drawn as the editor draws it, cursor on note 1.
  EditorSession& openSession(const std::vector<NoteEntry>& notes);
  void press(const std::string& key);
  void pressAll(const std::vector<std::string>& keys);

  // Runs the whole editor until it returns (true) or the key script ends (false).
  bool runEditor();

  void writeFile(const std::string& name, const std::string& text);
  std::string readFile(const std::string& name) const;
  bool fileExists(const std::string& name) const;

  std::vector<HeardTone> heardTones() const;
  // The character cells in the cursor colours.
  std::vector<CellPosition> highlightedCells() const;
  // Exactly the two characters of the cell at this place are in the cursor colours.
  void expectOnlyHighlightAt(CellPosition at) const;
  std::string cellAt(CellPosition at) const;
  // The two characters at a cell.
  std::string rowText(int row, int first, int last) const;

  SongBuffer song;
  std::optional<EditorSession> session;
};

// Records as a song file holds them.
std::string songText(const std::vector<std::string>& lines);

}  // namespace tunedeck::testing
