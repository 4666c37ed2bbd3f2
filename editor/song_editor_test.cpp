/*
 * Drives the song editor with scripted keys and compares what it leaves in the song table, on the
 * screen and on disk. Most tests write song files, type a name and further keys into the backend,
 * then call runEditor, which gives false when the script runs out while the editor still waits for
 * a key, and true once the editor has been left. After a false result the screen still shows the
 * running editor, so cells and the highlight can be read. The last key test works on an opened
 * session instead, pressing single keys from a known cursor position.
 */
#include "editor/song_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"
#include "shell/testing/screen_checks.h"

namespace tunedeck::testing {
namespace {

const std::string kEnd = extendedKey(scan::kEnd);

// Each two-character cell is followed by the blank that separates it from the next note, the last
// one included, so 20 cells give 60 characters and match columns 16 to 75 exactly.
std::string repeatedCells(std::string_view cell, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(cell) + " ";
  return text;
}

using SongEditor = EditorTest;

// The prompt turns an empty name into ".sng", which editChosenSong takes as the sign to write the
// template and go on with "default.sng".
TEST_F(SongEditor, EmptyNameMakesTheHundredNoteTemplate) {
  backend.typeText("\r");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(readFile("default.sng"), songText(std::vector<std::string>(100, "0,8,9")));
  EXPECT_EQ(shell.state.currentFile, "default.sng");
  EXPECT_EQ(shell.state.currentMode, Mode::Editor);
  EXPECT_EQ(rowText(2, 27, 47), "Editing: default.sng ");
  // Each group of 20 notes takes three rows, for name, octave and duration, so the groups start
  // three rows apart and the hundredth note ends the one at row 16.
  for (const int groupRow : {4, 7, 10, 13, 16}) {
    EXPECT_EQ(rowText(groupRow, 16, 75), repeatedCells("~~", 20)) << groupRow;
    EXPECT_EQ(rowText(groupRow + 1, 16, 75), repeatedCells("3 ", 20)) << groupRow;
    EXPECT_EQ(rowText(groupRow + 2, 16, 75), repeatedCells("Qn", 20)) << groupRow;
  }
  expectOnlyHighlightAt({4, 16});
}

// Here the template comes from the recovery that a failed open sets off, not from writeNewSong,
// yet the result on disk must be the same.
TEST_F(SongEditor, NameThatCannotBeOpenedEditsAFreshTemplate) {
  backend.typeText("nosuch\r");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(readFile("default.sng"), songText(std::vector<std::string>(100, "0,8,9")));
  EXPECT_EQ(rowText(2, 36, 47), "default.sng ");
  // Row 18 is the duration row of the last group and column 70 its 19th note (16 + 18 * 3), so
  // this shows that the loading reached note 99.
  EXPECT_EQ(rowText(18, 70, 71), "Qn");
}

// A save that a crash cut off is undone when its song is opened, and row 21 says so until the next key.
TEST_F(SongEditor, OpeningASongWhoseSaveWasCutOffRestoresItAndSaysSo) {
  // The file under the real name holds one note and the set-aside one two, so the bytes and the
  // cells tell which of them was loaded.
  writeFile("tune.sng", "0,8,1\r\n");
  writeFile(".tune.sng.old-Ab3xYz", "55,8,9\r\n62,16,18\r\n");
  backend.typeText("tune\r");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(readFile("tune.sng"), "55,8,9\r\n62,16,18\r\n");
  EXPECT_FALSE(fileExists(".tune.sng.old-Ab3xYz"));
  EXPECT_EQ(rowText(4, 16, 20), "A  B ");
  const std::string message = " tune.sng restored after crash.";
  EXPECT_EQ(rowText(21, 5, 4 + static_cast<int>(message.size())), message);
}

// Esc leaves the current file name empty, and editChosenSong returns on that before it writes a
// template or draws the editor screen.
TEST_F(SongEditor, EscInTheFilePromptReturnsAtOnce) {
  backend.typeText("\x1b");
  EXPECT_TRUE(runEditor());
  EXPECT_EQ(shell.state.currentFile, "");
  EXPECT_NE(rowText(2, 27, 34), "Editing:");
  EXPECT_FALSE(fileExists("default.sng"));
}

// The raw values go into the table even when no name matches them. In the second case 44,3,10
// keeps its numbers but shows the C, 3 and Qn of the record before. The names start out empty, so
// an unknown first record has nothing to take over and shows blanks.
TEST_F(SongEditor, LoadsNamesByExactValueAndKeepsThePreviousNameOtherwise) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<NoteEntry> notes;
    CellPosition lastNote;
  };
  const Case cases[] = {
      {"blanks around commas",
       "55 , 8 , 9\r\n32.7 ,4, 18\r\n",
       {note("A ", "3 ", "Qn"), note("C ", "2 ", "Hn")},
       {4, 19}},
      {"values outside the tables",
       "32.7,8,9\r\n44,3,10\r\n0,0,.5625\r\n",
       {note("C ", "3 ", "Qn"), NoteEntry{44, 3, 10, "C ", "3 ", "Qn"}, note("~~", "--", "64")},
       {4, 22}},
      {"an unknown first record shows blanks",
       "44,3,10\r\n51.925,64,27\r\n",
       {NoteEntry{44, 3, 10, "", "", ""}, note("G#", "6 ", "H.")},
       {4, 19}},
      {"a value from sustain's vibrato",
       "55,8,9\r\n33.1905,8,1\r\n",
       {note("A ", "3 ", "Qn"), NoteEntry{33.1905f, 8, 1, "A ", "3 ", "Qn"}},
       {4, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("song.sng", c.text);
    backend.typeText("song\r");
    // End moves the cursor to the last note, so the highlight checked below also tells how many
    // records were loaded: column 19 means two, column 22 three.
    backend.typeKeys({kEnd});
    EXPECT_FALSE(runEditor());
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      EXPECT_EQ(song.at(index), c.notes[i]) << "note " << index;
      for (const EditField field : {EditField::Octave, EditField::Duration})
        EXPECT_EQ(cellAt(cellPosition(index, field)), cellText(c.notes[i], field)) << "note " << index;
    }
    expectOnlyHighlightAt(c.lastNote);
    // Closes the song file before the next case rewrites it under the same name.
    alreadyReported(closeSong());
  }
}

TEST_F(SongEditor, LoadsAtMostHundredRecords) {
  std::vector<std::string> lines(100, "55,8,9");
  // This record differs from the others in all three fields, so it would show if it replaced note
  // 100.
  lines.push_back("62,64,36");
  writeFile("long.sng", songText(lines));
  backend.typeText("long\r");
  // End reaches note 100, and Right must then find no note 101 to go to.
  backend.typeKeys({kEnd, extendedKey(scan::kRight)});
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(rowText(16, 73, 74), "A ");
  EXPECT_EQ(rowText(18, 73, 74), "Qn");
  expectOnlyHighlightAt({16, 73});
}

// The template recovery makes "default.sng" the current file; the notes read
// go there too, so the grid, row 2, the file on disk and what [S] writes agree,
// and row 21 says how far the file could be read until the next key.
TEST_F(SongEditor, RecordCutShortKeepsTheNotesBeforeItInTheWorkingFile) {
  struct Case {
    const char* what;
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"a last line with two numbers", "cut", "55,8,9\r\n62,16,18\r\n49,8"},
      {"an empty line at the end", "cut", "55,8,9\r\n62,16,18\r\n\r\n"},
      {"a number beyond single precision", "cut", "55,8,9\r\n62,16,18\r\n1E+39,8,9\r\n"},
      {"the working file itself", "default", "55,8,9\r\n62,16,18\r\n\r\n"},
  };
  const std::string notesRead = songText({"55,8,9", "62,16,18"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rescued notes of one case would count as a song found in the working file by the next,
    // and the message about keeping it would take the place of the one about record 2.
    for (const char* name : {"default.sng", "default1.sng", "default2.sng"}) std::filesystem::remove(folder() / name);
    writeFile(c.name + ".sng", c.text);
    backend.typeText(c.name + "\r");
    EXPECT_FALSE(runEditor());
    EXPECT_EQ(song.at(1), note("A ", "3 ", "Qn"));
    EXPECT_EQ(song.at(2), note("B ", "4 ", "Hn"));
    EXPECT_EQ(rowText(4, 16, 24), "A  B     ");
    expectOnlyHighlightAt({4, 16});
    EXPECT_EQ(shell.state.currentFile, "default.sng");
    EXPECT_EQ(rowText(2, 36, 47), "default.sng ");
    EXPECT_EQ(readFile("default.sng"), notesRead);
    // The song that was in the working file is kept whole under a name of its own.
    const std::string message = c.name == "default" ? " The song in default.sng is kept as default1.sng."
                                                    : " " + c.name + ".sng could be read only up to record 2.";
    // With "default" the loader reports record 2 as well, but editChosenSong then clears the row
    // and shows the kept-song message instead, so only that one is seen.
    EXPECT_EQ(rowText(21, 5, 4 + static_cast<int>(message.size())), message);
    if (c.name == "default") {
      EXPECT_EQ(readFile("default1.sng"), c.text);
    }
    EXPECT_EQ(console.screen().at(21, 6).foreground, 12);
    EXPECT_EQ(console.screen().at(21, 6).background, 6);
    if (c.name != "default") {
      EXPECT_EQ(readFile("cut.sng"), c.text);
    }

    // [S] asks for a name and saves the notes shown; the message has gone with the key.
    std::filesystem::remove("tune.sng");
    // The first run replaced the content of "default.sng" with the two notes read, so the cut-off
    // text has to be put back for the second run.
    writeFile(c.name + ".sng", c.text);
    backend.typeText(c.name + "\rstune\r");
    EXPECT_FALSE(runEditor());
    EXPECT_EQ(readFile("tune.sng"), notesRead);
    EXPECT_EQ(rowText(2, 36, 47), "tune.sng    ");
    std::string saved = " tune.sng saved (2 notes).";
    // The new message is shorter than the one it replaces; padding it to the full 60 columns makes
    // leftover characters fail the check.
    saved.resize(60, ' ');
    EXPECT_EQ(rowText(21, 5, 64), saved);
  }
}

// A folder where "default.sng" cannot be written: the editor says why it
// cannot start, waits for a key and leaves for the Main menu.
TEST_F(SongEditor, TemplateThatCannotBeWrittenIsToldBeforeTheMenu) {
  const std::string message = "  Path/File access error  ";
  for (const std::string typed : {"nosuch\r", "\r"}) {
    SCOPED_TRACE(typed == "\r" ? "an empty name" : "a name that cannot be opened");
    // A directory under that name makes writing the file fail. It stays for the second round,
    // where creating it again does no harm.
    std::filesystem::create_directory(folder() / "default.sng");
    backend.typeText(typed);
    EXPECT_FALSE(runEditor()) << "the editor waits for a key";
    EXPECT_EQ(rowText(19, 23, 22 + static_cast<int>(message.size())), message);
    // Column 25 is the first letter, past the two leading blanks of the message.
    expectColours(console.screen(), {{19, 25, 4, 1, true}});

    // The added blank is the key that the failure message waits for, after which the editor ends
    // instead of opening a session.
    backend.typeText(typed + " ");
    EXPECT_TRUE(runEditor());
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_NE(rowText(19, 23, 22 + static_cast<int>(message.size())), message);
  }
}

// loadSong resets the note count and overwrites just the entries it reads, so notes 3 to 5 of the
// longer song stay in the table behind the two new ones.
TEST_F(SongEditor, SongTableOutlivesTheEditor) {
  writeFile("five.sng", songText({"32.7,2,36", "35,4,18", "36.7,8,9", "38.9,16,4.5", "41.2,32,2.25"}));
  writeFile("two.sng", songText({"55,8,9", "62,8,9"}));
  backend.typeText("five\r\x1b");
  ASSERT_TRUE(runEditor());
  backend.typeText("two\r");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(song.at(2), note("B ", "3 ", "Qn"));
  // Entries past the song keep what the first run loaded, but are not shown.
  EXPECT_EQ(song.at(3), note("D ", "3 ", "Qn"));
  EXPECT_EQ(song.at(5), note("E ", "5 ", "16"));
  // Columns 22 to 33 are the name cells of notes 3 to 6.
  EXPECT_EQ(rowText(4, 22, 33), std::string(12, ' '));
}

// The cursor stands at index 1 even with no notes, so the keys must go by the note count: "c" may
// not turn the old entry 1 into a C, and "p" may not play it.
TEST_F(SongEditor, EmptyFileGivesAnEmptySong) {
  writeFile("three.sng", songText({"55,8,9", "62,8,9", "49,8,9"}));
  writeFile("empty.sng", "");
  backend.typeText("three\r\x1b");
  ASSERT_TRUE(runEditor());
  backend.typeText("empty\r");
  backend.typeKeys({"c", "\r", "p", kEnd});
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(song.at(1), note("A ", "3 ", "Qn"));
  EXPECT_EQ(rowText(4, 16, 17), "  ");
  EXPECT_TRUE(audio.tones().empty());
  expectOnlyHighlightAt({4, 16});
}

TEST_F(SongEditor, WholeKeysAreUpperCasedScanCodesIncluded) {
  // The index and field are where the cursor must be after the key, starting from the name of note
  // 25. Up gives the duration of note 5, since the cell above is the last row of the group before,
  // 20 notes back.
  struct Case {
    const char* what;
    std::string key;
    int index;
    EditField field;
  };
  const Case cases[] = {
      {"scan code 104 acts as Up", std::string{'\0', 'h'}, 5, EditField::Duration},
      {"scan code 107 acts as Left", std::string{'\0', 'k'}, 24, EditField::Note},
      {"scan code 109 acts as Right", std::string{'\0', 'm'}, 26, EditField::Note},
      {"scan code 112 acts as Down", std::string{'\0', 'p'}, 25, EditField::Octave},
      {"scan code 111 acts as End", std::string{'\0', 'o'}, 40, EditField::Note},
      {"PgUp does nothing", extendedKey(73), 25, EditField::Note},
      {"PgDn does nothing", extendedKey(81), 25, EditField::Note},
      {"Ctrl-Home does nothing", extendedKey(119), 25, EditField::Note},
      {"the space bar does nothing", " ", 25, EditField::Note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession(numberedSong(40));
    moveCursorTo(*session, 25, EditField::Note);
    const std::vector<NoteEntry> before(song.entries.begin(), song.entries.end());
    press(c.key);
    EXPECT_EQ(session->cursorIndex, c.index);
    EXPECT_EQ(session->cursorField, c.field);
    EXPECT_EQ(std::vector<NoteEntry>(song.entries.begin(), song.entries.end()), before);
    expectOnlyHighlightAt(cellPosition(c.index, c.field));
  }
}

}  // namespace
}  // namespace tunedeck::testing

namespace tunedeck::testing {
namespace {

// A new song (an empty name) and a name that cannot be opened both start from
// the template in "default.sng"; a song found there is kept under the next
// free name and row 21 says which, until the next key.
TEST_F(EditorTest, NewSongKeepsASongFoundInTheWorkingFile) {
  const std::string aSong = songText({"55,8,9", "62,16,18"});
  const std::string hundredRests = songText(std::vector<std::string>(100, "0,8,9"));
  const std::string message = " The song in default.sng is kept as default1.sng.";
  struct Case {
    const char* what;
    std::string typed;
    // No value means that there is no working file before the run.
    std::optional<std::string> before;
    bool kept;
  };
  const Case cases[] = {
      {"new song, no working file", "\r", std::nullopt, false},
      {"new song, the template", "\r", hundredRests, false},
      {"new song, the silent record", "\r", songText({"0,0,0"}), false},
      {"new song, a song", "\r", aSong, true},
      {"no such file, no working file", "nosuch\r", std::nullopt, false},
      {"no such file, the template", "nosuch\r", hundredRests, false},
      {"no such file, a song", "nosuch\r", aSong, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "default1.sng" must be free again, or a kept song would go under a later name than the
    // message expects.
    for (const char* name : {"default.sng", "default1.sng"}) std::filesystem::remove(folder() / name);
    if (c.before) writeFile("default.sng", *c.before);
    backend.typeText(c.typed);
    EXPECT_FALSE(runEditor());
    EXPECT_EQ(readFile("default.sng"), hundredRests);
    EXPECT_EQ(fileExists("default1.sng"), c.kept);
    if (c.kept) {
      EXPECT_EQ(readFile("default1.sng"), aSong);
    }
    EXPECT_EQ(rowText(2, 36, 47), "default.sng ");
    EXPECT_EQ(rowText(4, 16, 17), "~~");
    // The whole width is compared, so a case that keeps nothing must leave the row blank, with no
    // message carried over from the run before.
    EXPECT_EQ(rowText(21, 5, 64), c.kept ? message + std::string(60 - message.size(), ' ') : std::string(60, ' '));
    if (c.kept) {
      EXPECT_EQ(console.screen().at(21, 6).foreground, 12);
    }
  }
}

}  // namespace
}  // namespace tunedeck::testing
