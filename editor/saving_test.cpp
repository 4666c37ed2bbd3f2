/*
 * Types keys into the editor and compares both the song files on disk and the screen with what
 * saving, leaving or a failed write should give. runEditor goes the whole way from the name prompt
 * through the key loop and returns true when the editor ended, false when the keys ran out first.
 * openSession and press instead start from given notes and send single keys, so that a disk call
 * can be made to fail for one of them. The open song file and the table of file calls belong to
 * the whole program, so tests put them back after use.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "editor/closing.h"
#include "editor/editor_keys.h"
#include "base/program_paths.h"
#include "editor/testing/editor_test_support.h"
#include "shell/testing/screen_checks.h"
#include "base/testing/file_bytes.h"
#include "shell/error_trap.h"
#include "songfile/file_calls.h"

namespace tunedeck::testing {
namespace {

const std::string kRight = extendedKey(scan::kRight);

// The template with its first notes changed.
std::string templateText(const std::vector<std::string>& firstLines) {
  // A new song is 100 rests, each with octave factor 8 and length 9. The given lines replace them
  // from the front; more than 100 would be copied past the end.
  std::vector<std::string> lines(100, "0,8,9");
  std::copy(firstLines.begin(), firstLines.end(), lines.begin());
  return songText(lines);
}

using Saving = EditorTest;

// Row 21 from column 5, as far as the message row reaches.
std::string messageRow(std::string text) {
  // Blanks up to 60 columns make the comparison fail when part of an earlier message is still
  // there. A longer text is cut.
  text.resize(60, ' ');
  return text;
}

// C replaces only the base frequency of note 1, so 55,8,9 becomes 32.7,8,9 and the other lines
// stay as they were.
TEST_F(Saving, SaveOnALoadedFileRewritesItAtOnceWithoutPrompt) {
  writeFile("song.sng", songText({"55,8,9", "62,16,18", "0,0,4.5"}));
  backend.typeText("song\r");
  backend.typeText("cs");
  EXPECT_FALSE(runEditor());
  // Complete on disk while the editor still runs.
  EXPECT_EQ(readFile("song.sng"), songText({"32.7,8,9", "62,16,18", "0,0,4.5"}));
  EXPECT_FALSE(fileExists("default.sng"));
  EXPECT_EQ(rowText(21, 5, 64), messageRow(" song.sng saved (3 notes)."));
  // The name field is 12 columns wide, so the four blanks belong to what is checked.
  EXPECT_EQ(rowText(2, 36, 47), "song.sng    ");
}

// An empty answer to the first prompt starts a new song in the working file, which is why the
// first [S] asks for a name. Afterwards currentFile is tune.sng, and the second [S] has no name
// typed for it.
TEST_F(Saving, SaveNewSongUnderANewNameThenAgainWithoutPrompt) {
  backend.typeText("\r");
  backend.typeText("cs");
  backend.typeText("tune\r");
  backend.typeKeys({kRight, "d", "s"});
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(readFile("tune.sng"), templateText({"32.7,8,9", "36.7,8,9"}));
  EXPECT_FALSE(fileExists("default.sng"));
  EXPECT_EQ(shell.state.currentFile, "tune.sng");
  EXPECT_EQ(rowText(2, 36, 47), "tune.sng    ");
  EXPECT_EQ(rowText(20, 5, 71), "    Notes: A-G,#,R           Octaves: 1-5             Duration: 1-0");
  // The count is that of the whole new song, rests included, not of the two notes typed.
  EXPECT_EQ(rowText(21, 5, 64), messageRow(" tune.sng saved (100 notes)."));
  EXPECT_EQ(console.screen().at(21, 30).background, 6);
  EXPECT_EQ(rowText(22, 5, 70), " [Enter] to play highlighted note.  [P] to play;  Any key to stop.");
  EXPECT_EQ(rowText(23, 5, 73), " [Esc] to exit without saving.      [S] to save [Q] to save and exit.");
  EXPECT_EQ(console.screen().at(23, 62).background, 6);
  // The prompt must not cost the cursor its place: note 2 stands one cell pitch to the right of
  // column 16.
  expectOnlyHighlightAt({4, 19});
}

// With the prompt left by Esc, currentFile is still the working file, and the song is written
// there.
TEST_F(Saving, EscInTheSaveAsPromptWritesDefault) {
  backend.typeText("\r");
  backend.typeText("cs\x1b");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(readFile("default.sng"), templateText({"32.7,8,9"}));
  EXPECT_EQ(rowText(2, 36, 47), "default.sng ");
}

TEST_F(Saving, SaveAndExitNewSongUnderANewName) {
  backend.typeText("\r");
  backend.typeText("cq");
  backend.typeText("tune\r");
  EXPECT_TRUE(runEditor());
  EXPECT_EQ(readFile("tune.sng"), templateText({"32.7,8,9"}));
  EXPECT_FALSE(fileExists("default.sng"));
  // saveAndExitKey sets this mode before it prompts, and it is still set when the editor has
  // ended.
  EXPECT_EQ(shell.state.currentMode, Mode::Save);
}

TEST_F(Saving, ExistingNameConfirmedOrDeclined) {
  struct Case {
    std::string saveKey;
    std::string answer;
    bool editorEnds;
    std::string tuneAfter;
    // Nothing here means that the working file must be gone.
    std::optional<std::string> defaultAfter;
  };
  const std::string edited = templateText({"32.7,8,9"});
  const std::string oldTune = songText({"55,8,9"});
  // A confirmed [S] writes the edit only to tune.sng, so default.sng still holds the bare
  // template. A declined name sends the edit to default.sng and leaves tune.sng alone, and [Q]
  // ends the editor even then.
  const Case cases[] = {
      {"s", "y", false, edited, templateText({})},  // [S] leaves the working file in place
      {"q", "y", true, edited, std::nullopt},       // [Q] renames it onto the confirmed name
      {"s", "n", false, oldTune, edited},
      {"q", "n", true, oldTune, edited},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveKey + " answered " + c.answer);
    // Starts every case from the same two files; a working file left by the last case would hide
    // whether this one wrote it.
    std::filesystem::remove("default.sng");
    writeFile("tune.sng", oldTune);
    backend.typeText("\r");
    backend.typeText("c" + c.saveKey);
    backend.typeText("tune\r" + c.answer);
    EXPECT_EQ(runEditor(), c.editorEnds);
    EXPECT_EQ(readFile("tune.sng"), c.tuneAfter);
    EXPECT_EQ(fileExists("default.sng"), c.defaultAfter.has_value());
    if (c.defaultAfter) {
      EXPECT_EQ(readFile("default.sng"), *c.defaultAfter);
    }
    // There is one open song for the whole program, so it is closed before the next case opens its
    // own.
    alreadyReported(closeSong());
  }
}

// Two files that differ only in case: the one the typed name finds is the one
// the user confirmed, and it is the one replaced; the other keeps its bytes.
TEST_F(Saving, ConfirmedOverwriteOfOneCaseVariantLeavesTheOther) {
  // The test needs a file system that tells upper from lower case, or the two files would be one.
  struct Case {
    std::string saveKey;
    std::string typed;
    std::string replaced;
    std::string kept;
  };
  const std::string edited = templateText({"32.7,8,9"});
  const std::string mixed = songText({"55,8,9"});
  const std::string upper = songText({"62,8,9", "62,8,9"});
  const Case cases[] = {
      {"s", "Tune", "Tune.sng", "TUNE.SNG"},
      {"q", "Tune", "Tune.sng", "TUNE.SNG"},
      // No exact match: the first variant in byte order is the file meant.
      {"s", "tune", "TUNE.SNG", "Tune.sng"},
      {"q", "tune", "TUNE.SNG", "Tune.sng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveKey + " " + c.typed);
    std::filesystem::remove("default.sng");
    writeFile("Tune.sng", mixed);
    writeFile("TUNE.SNG", upper);
    backend.typeText("\r");
    backend.typeText("c" + c.saveKey);
    backend.typeText(c.typed + "\ry");
    EXPECT_EQ(runEditor(), c.saveKey == "q");
    EXPECT_EQ(readFile(c.replaced), edited);
    // The two files start with different notes, so a save that lands in the wrong variant is
    // noticed.
    EXPECT_EQ(readFile(c.kept), c.kept == "TUNE.SNG" ? upper : mixed);
    // [S] leaves the working file in place, [Q] renames it onto the confirmed name.
    EXPECT_EQ(fileExists("default.sng"), c.saveKey == "s");
    // Three entries are the two variants and default.sng; after [Q] only the variants remain. A
    // save under the name as typed, such as a new tune.sng, would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), c.saveKey == "s" ? 3 : 2);
    alreadyReported(closeSong());
  }
}

// The editor edits the first 100 notes of a longer song; row 21 says so until
// the next key, and [S] or [Q] ask for a name, so the long file is replaced
// only after the overwrite question.
TEST_F(Saving, LongerSongIsToldAndReplacedOnlyAfterTheQuestion) {
  struct Case {
    const char* what;
    std::string file;  // in the working folder, or among the songs that ship
    bool ships;
    std::string keys;  // after the song is loaded: the first is [S] or [Q]
    bool editorEnds;
    std::string savedAs;  // the file holding the 100 notes afterwards
  };
  const Case cases[] = {
      {"[Q], the same name declined", "current.sng", false, "qcurrent\rn", true, "default.sng"},
      {"[Q], the same name confirmed", "current.sng", false, "qcurrent\ry", true, "current.sng"},
      {"[S], a new name", "current.sng", false, "sshort\r", false, "short.sng"},
      {"[S] on a song that ships, Esc", "effects.sng", true, "s\x1b", false, "default.sng"},
  };
  std::filesystem::create_directory(folder() / "shipped");
  // Points the program at a folder of the test's own, so the case of a song that ships can write
  // and check its file there. The setting outlasts the test and is put back at the end.
  setShippedSongsFolder(folder() / "shipped");
  std::vector<std::string> lines;
  // 22 notes more than the editor holds. Neighbouring lines differ, so a list shifted by one note
  // would not match.
  for (int i = 0; i < 122; ++i) lines.push_back(i % 2 == 0 ? "55,8,9" : "62,16,1");
  const std::string longSong = songText(lines);
  const std::string firstHundred = songText(std::vector<std::string>(lines.begin(), lines.begin() + 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"current.sng", "default.sng", "short.sng"}) std::filesystem::remove(name);
    const std::filesystem::path longFile = c.ships ? folder() / "shipped" / c.file : folder() / c.file;
    writeBytes(longFile, longSong);
    backend.typeText(c.file.substr(0, c.file.size() - 4) + "\r");
    // This run types no key after loading, because the next key would take the message away. The
    // second run loads the song again and presses the keys of the case.
    EXPECT_FALSE(runEditor());
    const std::string message = " " + c.file + " has 122 notes; the first 100 are shown.";
    EXPECT_EQ(rowText(21, 5, 4 + static_cast<int>(message.size())), message);
    expectColours(console.screen(), {{21, 6, 12, 6}});
    EXPECT_EQ(readBytes(longFile), longSong);

    backend.typeText(c.file.substr(0, c.file.size() - 4) + "\r" + c.keys);
    EXPECT_EQ(runEditor(), c.editorEnds);
    // Leftover keys would mean that the name prompt or the overwrite question did not appear.
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_EQ(readFile(c.savedAs), firstHundred);
    // Only the confirmed case may replace the long file; in the others it must keep its 122 notes.
    if (longFile != folder() / c.savedAs) {
      EXPECT_EQ(readBytes(longFile), longSong);
    }
    if (!c.editorEnds) {
      EXPECT_EQ(rowText(21, 5, 64), messageRow(" " + c.savedAs + " saved (100 notes)."));
    }
    alreadyReported(closeSong());
  }
  setShippedSongsFolder(shippedSongsDirectory());
}

// The first Esc only asks, because C has changed the song; the second one answers and leaves.
TEST_F(Saving, EscLeavesWithoutWriting) {
  const std::string text = songText({"55,8,9", "62,16,18"});
  writeFile("song.sng", text);
  backend.typeText("song\r");
  backend.typeText("c\x1b\x1b");
  EXPECT_TRUE(runEditor());
  EXPECT_EQ(readFile("song.sng"), text);
  EXPECT_FALSE(fileExists("default.sng"));
  // Row 2 no longer has the editor's heading, as endEditor has drawn the menu's furniture over it.
  EXPECT_NE(rowText(2, 27, 34), "Editing:");
}

// With no notes the writing loop does nothing, but the file is still opened and committed, so it
// exists with no bytes. The name is not that of the working file, so no prompt comes up.
TEST_F(Saving, SaveAndExitAnEmptySongWritesAnEmptyFile) {
  writeFile("empty.sng", "");
  backend.typeText("empty\rq");
  EXPECT_TRUE(runEditor());
  EXPECT_TRUE(fileExists("empty.sng"));
  EXPECT_EQ(readFile("empty.sng"), "");
}

// The commit of the next save fails once, as a failing disk would.
int failingFsync(int) {
  // Puts the real calls back before it fails, so just one fsync fails and whatever is written next
  // goes through.
  songFileCalls() = realSongFileCalls();
  errno = EIO;
  return -1;
}

// A failed save must leave three things as they were: the file on disk, the notes in the editor
// and the cursor.
TEST_F(Saving, FailedSaveKeepsTheSongAndSaysSoUntilTheNextKey) {
  const std::string text = songText({"55,8,9", "62,16,18"});
  writeFile("song.sng", text);
  shell.state.currentFile = "song.sng";
  putRecoveryInForce(shell, Recovery::Template);
  openSession({note("C ", "3 ", "Qn"), note("B ", "4 ", "Hn")});
  songFileCalls().fsync = failingFsync;
  press("s");
  // Also done here, in case the save stopped before it reached fsync and the failing call is still
  // in place.
  songFileCalls() = realSongFileCalls();
  EXPECT_EQ(readFile("song.sng"), text);
  EXPECT_EQ(rowText(21, 5, 48), " Save failed: song.sng could not be written.");
  EXPECT_EQ(console.screen().at(21, 6).foreground, 12);
  EXPECT_EQ(console.screen().at(21, 6).background, 6);
  EXPECT_EQ(session->noteCount, 2);
  EXPECT_EQ(song.at(1), note("C ", "3 ", "Qn"));
  expectOnlyHighlightAt({4, 16});

  // The key that clears the message also does its own work: the highlight moves from column 16 to
  // 19.
  press(kRight);
  EXPECT_EQ(rowText(21, 5, 64), std::string(60, ' '));
  expectOnlyHighlightAt({4, 19});
}

TEST_F(Saving, FailedSaveAndExitStaysInTheEditorAndTheNextSaveAsksForAName) {
  writeFile("default.sng", templateText({}));
  shell.state.currentFile = "default.sng";
  putRecoveryInForce(shell, Recovery::Template);
  openSession({note("C ", "3 ", "Qn"), note("B ", "4 ", "Hn")});
  // The name is typed ahead, since the prompt reads it while press is still handling Q.
  backend.typeText("tune\r");
  songFileCalls().fsync = failingFsync;
  press("q");
  songFileCalls() = realSongFileCalls();
  EXPECT_EQ(rowText(21, 5, 48), " Save failed: tune.sng could not be written.");
  // The prompt's box reached up to row 19, so the whole inside of the frame, columns 5 to 75, has
  // to be blank again.
  EXPECT_EQ(rowText(19, 5, 75), std::string(71, ' '));
  EXPECT_EQ(console.screen().at(19, 40).background, 6);
  EXPECT_EQ(rowText(20, 5, 71), "    Notes: A-G,#,R           Octaves: 1-5             Duration: 1-0");
  EXPECT_EQ(rowText(22, 5, 70), " [Enter] to play highlighted note.  [P] to play;  Any key to stop.");
  // The name chosen stays current although nothing was written under it. That it is not the
  // working file's name is why nameNeeded, and not the name alone, has to bring up the next
  // prompt.
  EXPECT_EQ(rowText(2, 36, 47), "tune.sng    ");
  EXPECT_EQ(song.at(1).noteName, "C ");
  expectOnlyHighlightAt({4, 16});

  // The name on row 2 could not be written, so [S] asks again.
  backend.typeText("song2\r");
  press("s");
  // The prompt really came up and took the name; without it the keys would still be waiting.
  EXPECT_TRUE(backend.scriptDone());
  EXPECT_EQ(readFile("song2.sng"), songText({"32.7,8,9", "62,16,18"}));
  EXPECT_EQ(rowText(2, 36, 47), "song2.sng   ");
  EXPECT_EQ(rowText(21, 5, 64), messageRow(" song2.sng saved (2 notes)."));
  // After a save that worked, [S] writes at once again.
  press("d");
  // No name is waiting this time, so a prompt would find no key to read.
  EXPECT_NO_THROW(press("s"));
  EXPECT_EQ(readFile("song2.sng"), songText({"36.7,8,9", "62,16,18"}));
}

TEST_F(Saving, HundredNoteSongEditedAndSavedReadsBackInOrder) {
  // Values outside the name tables too: they are kept as read.
  std::vector<std::string> lines;
  std::vector<NoteRecord> expected;
  // Lists of 8 and 7 entries run out of step, so a pair of base and factor comes back only after
  // 56 lines, while the length changes every third line. Factor 3, for one, has no row in the
  // octave table and must still come back unchanged.
  const char* const bases[] = {"32.7", "35", "44", "51.925", "33.1905", "0", "62", "58.275"};
  const char* const factors[] = {"2", "4", "8", "16", "32", "0", "3"};
  const char* const lengths[] = {"36", "18", ".5625", "1.125", "13.5", "1", "6.75", "0"};
  for (int i = 0; i < 100; ++i) {
    const std::string line = std::string(bases[i % 8]) + "," + factors[i % 7] + "," + lengths[(i / 3) % 8];
    lines.push_back(line);
  }
  writeFile("big.sng", songText(lines));
  backend.typeText("big\r");
  // Note 1 becomes G; the octave of note 100 becomes 5.
  backend.typeKeys({"g", extendedKey(scan::kEnd), extendedKey(scan::kDown), "5", "s"});
  EXPECT_FALSE(runEditor());
  lines.front() = "49,2,36";
  // For index 99 the base is entry 3, 51.925, and the length entry 33 % 8 = 1, 18. Octave 5 has
  // the factor 32, so the line becomes 51.925,32,18.
  lines.back() = std::string(bases[99 % 8]) + ",32," + lengths[(99 / 3) % 8];
  EXPECT_EQ(readFile("big.sng"), songText(lines));

  // Reads the file through the program's own reader as well, so the numbers must survive the way
  // to text and back without any rounding.
  ASSERT_EQ(openSongForReading("big.sng"), Outcome::Done);
  std::vector<NoteRecord> readBack;
  while (!atEndOfSong()) {
    NoteRecord record;
    ASSERT_EQ(readNoteRecord(record), Outcome::Done);
    readBack.push_back(record);
  }
  alreadyReported(closeSong());
  ASSERT_EQ(readBack.size(), 100u);
  // The song counts from 1 and the vector from 0.
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(readBack[static_cast<std::size_t>(i - 1)], noteRecordOf(song.at(i))) << i;
  EXPECT_EQ(readBack[2].baseFrequency, 44.0f);
  EXPECT_EQ(readBack[4].baseFrequency, 33.1905f);
}

}  // namespace
}  // namespace tunedeck::testing

namespace tunedeck::testing {
namespace {

// Esc leaves at once when nothing is unsaved; over unsaved changes it asks
// once and the next key answers. Row 2 shows a "*" while changes are unsaved.
TEST_F(EditorTest, EscAsksOnlyOverUnsavedChanges) {
  const std::string loaded = songText({"55,8,9", "62,16,18"});
  const std::string changed = songText({"32.7,8,9", "62,16,18"});
  const std::string question(kUnsavedChangesQuestion);
  // As long as the question, which is one column longer than clearMessageRow reaches, so a last
  // character left behind would be noticed.
  const std::string blank(question.size(), ' ');
  struct Case {
    const char* what;
    std::string keys;  // after the song is loaded
    bool ended;        // the editor returned to the menu
    std::string onDisk;
    std::string row21;  // when the editor did not end
    char sign;          // row 2, column 48, when it did not end
  };
  const Case cases[] = {
      {"nothing changed: Esc leaves", "\x1b", true, loaded, "", ' '},
      {"a change taken back: Esc leaves", "cu\x1b", true, loaded, "", ' '},
      {"a change saved: Esc leaves", "cs\x1b", true, changed, "", ' '},
      {"a change: Esc asks", "c\x1b", false, loaded, question, '*'},
      {"a second Esc leaves without saving", "c\x1b\x1b", true, loaded, "", ' '},
      {"[S] saves and leaves", "c\x1bs", true, changed, "", ' '},
      {"any other key stays and does nothing else",
       "c\x1b"
       "d",
       false, loaded, blank, '*'},
      {"after staying Esc asks again",
       "c\x1b"
       "d\x1b",
       false, loaded, question, '*'},
      {"a mark is cleared first", "cv\x1b", false, loaded, blank, '*'},
      {"a change shows the sign", "c", false, loaded, blank, '*'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew each time, because the cases that save leave the changed song behind.
    writeFile("song.sng", loaded);
    backend.typeText("song\r" + c.keys);
    EXPECT_EQ(runEditor(), c.ended);
    EXPECT_EQ(readFile("song.sng"), c.onDisk);
    if (c.ended) {
      EXPECT_NE(rowText(2, 27, 34), "Editing:");
    } else {
      EXPECT_EQ(rowText(21, 5, 4 + static_cast<int>(c.row21.size())), c.row21);
      // Column 48 comes right after the 12 columns of the file name that start at 36.
      EXPECT_EQ(rowText(2, 48, 48), std::string(1, c.sign));
      // The D that answers the question must not also be entered as a note, so note 1 is still the
      // C typed before.
      EXPECT_EQ(song.at(1).noteName, "C ");
    }
  }
}

// A new song answered with [S] is given its name first, then the editor ends.
TEST_F(EditorTest, EscOverANewSongSavesUnderTheNameAskedFor) {
  // Enter starts a new song, C changes it, Esc brings up the question, S answers it, and the rest
  // answers the name prompt that this save opens.
  backend.typeText("\rc\x1bstune\r");
  EXPECT_TRUE(runEditor());
  EXPECT_TRUE(backend.scriptDone());
  std::vector<std::string> lines(100, "0,8,9");
  lines[0] = "32.7,8,9";
  EXPECT_EQ(readFile("tune.sng"), songText(lines));
  EXPECT_FALSE(fileExists("default.sng"));
}

// One note takes the singular; none and two take the plural.
TEST_F(EditorTest, SaveLineStaysUntilTheNextKey) {
  struct Case {
    std::vector<NoteEntry> notes;
    std::string line;
  };
  const NoteEntry a = note("A ", "3 ", "Qn");
  const Case cases[] = {
      {{a}, " one.sng saved (1 note)."},
      {{a, a}, " one.sng saved (2 notes)."},
      {{}, " one.sng saved (0 notes)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The file starts empty and the notes come from openSession, so any line found in it later was
    // put there by the save.
    writeFile("one.sng", "");
    shell.state.currentFile = "one.sng";
    openSession(c.notes);
    press("s");
    // For no notes the list has no lines, and the file must be empty after the save too.
    EXPECT_EQ(readFile("one.sng"), songText(std::vector<std::string>(c.notes.size(), "55,8,9")));
    EXPECT_EQ(rowText(21, 5, 4 + static_cast<int>(c.line.size())), c.line);
    EXPECT_EQ(console.screen().at(21, 6).foreground, 12);
    EXPECT_EQ(console.screen().at(21, 6).background, 6);
    press(extendedKey(scan::kRight));
    EXPECT_EQ(rowText(21, 5, 64), std::string(60, ' '));
  }
}

}  // namespace
}  // namespace tunedeck::testing
