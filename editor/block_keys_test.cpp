/*
 * Drives the editor through key sequences and compares the song, cursor, mark, message row, cell
 * colours and saved file with what each sequence should leave. Most tests are tables of cases:
 * each case opens a fresh session on a numbered song, presses its keys and then checks the result.
 * The session, console, song and scripted backend come from the EditorTest fixture, so a case must
 * open its own session before pressing anything, or it would carry on from the one before.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

const std::string kRight = extendedKey(scan::kRight);
const std::string kLeft = extendedKey(scan::kLeft);
const std::string kDown = extendedKey(scan::kDown);
const std::string kEnd = extendedKey(scan::kEnd);
const std::string kIns = extendedKey(scan::kInsert);
const std::string kEsc = "\x1b";
const std::string kUndo = "u";
const std::string kRedo = "\x12";  // Ctrl-R

// As wide as the part of row 21 that is read back, columns 5 to 64, so an earlier message left
// standing anywhere in it fails the comparison.
const std::string kNoMessage(60, ' ');

// Pads the text with blanks to the same 60 columns; a longer text would be cut there, as the
// read-back is.
std::string messageRow(std::string text) {
  text.resize(60, ' ');
  return text;
}

// The file a save should produce for these notes: one line a note, holding base frequency, octave
// factor and duration, separated by commas. It serves both as the file a case starts from and as
// the one it must end with.
std::string songFileText(const std::vector<NoteEntry>& notes) {
  std::vector<std::string> lines;
  for (const NoteEntry& entry : notes)
    lines.push_back(formatSongNumber(entry.baseFrequency) + "," + formatSongNumber(entry.octaveFactor) + "," +
                    formatSongNumber(entry.durationTicks));
  return songText(lines);
}

using BlockKeys = EditorTest;

// Key sequences on a song of five notes: the song they leave, the cursor,
// the marked run, row 21, the grid's colours and the file [S] then writes.
TEST_F(BlockKeys, MarkCopyCutAndPutInWithUndoAndRedo) {
  const std::vector<NoteEntry> five = numberedSong(5);
  // One sequence and the state it leaves. For a cut to the end, three moves right put the cursor
  // on note 4, V and End mark 4-5, and X takes two notes. Three remain, so the cursor cannot stay
  // on 4 and falls back to 3. Undo brings it back to 4, where the cut began, and redo to 3 again.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<int> song;  // the notes of `five`, by number
    int cursor;
    std::optional<NoteRun> mark;
    std::string message;  // row 21 from column 5
  };
  // The untouched song, expected wherever a sequence only marks or copies, or takes back all it
  // changed.
  const std::vector<int> all{1, 2, 3, 4, 5};
  // clang-format off
  const Case cases[] = {
      {"V marks the cursor's note", {"v"}, all, 1, NoteRun{1, 1}, kNoMessage},
      {"cursor moves stretch the run", {"V", kRight, kRight}, all, 3, NoteRun{1, 3}, kNoMessage},
      {"and backwards", {kEnd, "v", kLeft, kLeft}, all, 3, NoteRun{3, 5}, kNoMessage},
      {"a move into another field keeps it", {"v", kRight, kDown}, all, 2, NoteRun{1, 2}, kNoMessage},
      {"V again clears it", {"v", kRight, "v"}, all, 2, std::nullopt, kNoMessage},
      {"Esc clears it and stays", {"v", kRight, kEsc}, all, 2, std::nullopt, kNoMessage},
      {"Y copies the run and clears the mark", {"v", kRight, "y"}, all, 2, std::nullopt,
       messageRow(" 2 notes copied; [I] puts them in before the cursor.")},
      {"I puts them in before the cursor", {"v", kRight, "y", kEnd, "i"}, {1, 2, 3, 4, 1, 2, 5}, 5, std::nullopt,
       kNoMessage},
      {"without a mark Y takes the cursor's note", {kRight, "y", "i"}, {1, 2, 2, 3, 4, 5}, 2, std::nullopt,
       kNoMessage},
      {"X cuts the run and the song closes up", {kRight, "v", kRight, "x"}, {1, 4, 5}, 2, std::nullopt,
       messageRow(" 2 notes cut; [I] puts them in before the cursor.")},
      {"without a mark X cuts the cursor's note", {"x"}, {2, 3, 4, 5}, 1, std::nullopt,
       messageRow(" 1 note cut; [I] puts it in before the cursor.")},
      {"a cut to the end shortens the song", {kRight, kRight, kRight, "v", kEnd, "x"}, {1, 2, 3}, 3, std::nullopt,
       messageRow(" 2 notes cut; [I] puts them in before the cursor.")},
      {"cut and put in moves notes", {"v", kRight, "x", kEnd, "i"}, {3, 4, 1, 2, 5}, 3, std::nullopt, kNoMessage},
      {"the whole song cut and put back", {"v", kEnd, "x", "i"}, all, 1, std::nullopt, kNoMessage},
      {"I without anything copied", {"i"}, all, 1, std::nullopt,
       messageRow(" Nothing to put in: [Y] copies notes, [X] cuts them.")},
      {"Ins clears a mark", {"v", kRight, kIns}, {1, 0, 2, 3, 4, 5}, 2, std::nullopt, kNoMessage},
      // Every block step taken back with U and put back with Ctrl-R.
      {"a cut taken back", {kRight, "v", kRight, "x", kUndo}, all, 2, std::nullopt, kNoMessage},
      {"and put back", {kRight, "v", kRight, "x", kUndo, kRedo}, {1, 4, 5}, 2, std::nullopt, kNoMessage},
      {"a cut to the end taken back", {kRight, kRight, kRight, "v", kEnd, "x", kUndo}, all, 4, std::nullopt,
       kNoMessage},
      {"and put back", {kRight, kRight, kRight, "v", kEnd, "x", kUndo, kRedo}, {1, 2, 3}, 3, std::nullopt,
       kNoMessage},
      {"the whole song cut, taken back", {"v", kEnd, "x", kUndo}, all, 1, std::nullopt, kNoMessage},
      {"and put back", {"v", kEnd, "x", kUndo, kRedo}, {}, 1, std::nullopt, kNoMessage},
      {"a put-in taken back", {"y", kEnd, "i", kUndo}, all, 5, std::nullopt, kNoMessage},
      {"and put back", {"y", kEnd, "i", kUndo, kRedo}, {1, 2, 3, 4, 1, 5}, 5, std::nullopt, kNoMessage},
      {"a move taken back step by step", {"v", kRight, "x", kEnd, "i", kUndo}, {3, 4, 5}, 3, std::nullopt,
       kNoMessage},
      {"to the start", {"v", kRight, "x", kEnd, "i", kUndo, kUndo}, all, 1, std::nullopt, kNoMessage},
      {"and forward again", {"v", kRight, "x", kEnd, "i", kUndo, kUndo, kRedo, kRedo}, {3, 4, 1, 2, 5}, 3,
       std::nullopt, kNoMessage},
      {"U clears a mark", {"c", "v", kRight, kUndo}, all, 1, std::nullopt, kNoMessage},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell.state.currentFile = "song.sng";
    // Written anew for each case, because the save at the end of the previous one left that case's
    // song in the file.
    writeFile("song.sng", songFileText(five));
    openSession(five);
    pressAll(c.keys);
    std::vector<NoteEntry> expected;
    // Number 0 stands for the rest that Ins puts in; the other numbers are 1-based and pick from
    // the original five.
    for (const int number : c.song)
      expected.push_back(number == 0 ? kRestEntry : five[static_cast<std::size_t>(number - 1)]);
    // A wrong count ends the whole test here, since the loop below indexes the expected notes by
    // the session's own count and could run past their end.
    ASSERT_EQ(session->noteCount, static_cast<int>(expected.size()));
    for (int index = 1; index <= session->noteCount; ++index)
      EXPECT_EQ(song.at(index), expected[static_cast<std::size_t>(index - 1)]) << "note " << index;
    EXPECT_EQ(session->cursorIndex, c.cursor);
    EXPECT_EQ(markedRun(*session), c.mark);
    // Row 21 is read before the save below, so it shows what the case's last key left. A put-in
    // that succeeds expects blanks: the message of the copy or cut before it must be gone by then.
    EXPECT_EQ(rowText(21, 5, 64), c.message);
    // Marked cells in their own colours, the others in theirs, blanks past the end.
    const CellPosition cursorAt = cellPosition(c.cursor, session->cursorField);
    // Eight places, because the longest result has seven notes. At least one place past the end is
    // thus looked at in each case, and after a cut the places the song gave up are too.
    for (int index = 1; index <= 8; ++index) {
      for (const EditField field : {EditField::Note, EditField::Octave, EditField::Duration}) {
        const CellPosition at = cellPosition(index, field);
        EXPECT_EQ(cellAt(at), shownText(*session, index, field)) << "note " << index;
        // The cursor's cell has the highlight's colours instead of the mark's or the field's;
        // expectOnlyHighlightAt checks it after the loop.
        if (at == cursorAt) continue;
        const bool marked = c.mark && index >= c.mark->first && index <= c.mark->last;
        const ColourPair colour = marked ? kMarkedColour : normalCellColour(field);
        const Cell& cell = console.screen().at(at.row, at.column);
        EXPECT_EQ(cell.background, colour.background) << "note " << index;
        // Past the end the cell is blank, so only its background can be seen and the foreground is
        // left unchecked.
        if (index <= session->noteCount) {
          EXPECT_EQ(cell.foreground, colour.foreground) << "note " << index;
        }
      }
    }
    expectOnlyHighlightAt(cursorAt);
    // Saving shows that the table itself was changed and not just the grid: the file must hold the
    // expected notes in order, and none of those cut.
    press("s");
    EXPECT_EQ(readFile("song.sng"), songFileText(expected));
  }
}

// The help box covers notes 1-6 and 21-26; closed, it gives back the marked ones in the mark's colours.
TEST_F(BlockKeys, AHelpBoxKeepsTheMark) {
  openSession(numberedSong(30));
  // Three moves down pass through the three fields of note 1 and on to the next line of the grid,
  // which starts at note 21. The mark therefore spans 1-21, and the assertion makes sure of it
  // before the box opens.
  pressAll({"v", kDown, kDown, kDown});
  ASSERT_EQ(markedRun(*session), (NoteRun{1, 21}));
  // Scripted before F1 is pressed, so that a key is already there when the box waits for one.
  backend.typeKeys({"x"});  // closes the box and does nothing else
  press(extendedKey(scan::kF1));
  // A cell each of notes 2, 6 and 21, all under the box. For note 21 it is the one on row 8, as
  // the note's name above it has the cursor's highlight.
  for (const CellPosition at : {CellPosition{4, 19}, CellPosition{6, 31}, CellPosition{8, 16}}) {
    const Cell& cell = console.screen().at(at.row, at.column);
    EXPECT_EQ(cell.foreground, kMarkedColour.foreground) << at;
    EXPECT_EQ(cell.background, kMarkedColour.background) << at;
  }
  EXPECT_EQ(console.screen().at(7, 19).background, kGridBackground);  // note 22, past the mark
  // Had the X that closes the box also reached the editor, it would have cut the 21 marked notes
  // and left 9.
  EXPECT_EQ(session->noteCount, 30);
  expectOnlyHighlightAt(cellPosition(21, EditField::Note));
}

// The limit is tested on both sides: 99 + 1 makes exactly 100 and is taken, while 99 + 2 and 100 +
// 1 are refused with a message.
TEST_F(BlockKeys, PuttingInStopsAtAHundredNotes) {
  struct Case {
    const char* what;
    int notes;
    std::vector<std::string> keys;
    int countAfter;
    std::string message;
  };
  const Case cases[] = {
      {"one note onto 99 fits", 99, {"y", "i"}, 100, kNoMessage},
      {"two onto 99 do not",
       99,
       {"v", kRight, "y", "i"},
       99,
       messageRow(" 2 notes do not fit: a song holds 100 notes.")},
      {"one onto 100 does not", 100, {"y", "i"}, 100, messageRow(" 1 note does not fit: a song holds 100 notes.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<NoteEntry> notes = numberedSong(c.notes);
    openSession(notes);
    pressAll(c.keys);
    EXPECT_EQ(session->noteCount, c.countAfter);
    EXPECT_EQ(rowText(21, 5, 64), c.message);
    // The old last note is still last. In the first case it has moved from place 99 to 100, as the
    // copy went in before the cursor at note 1; in the refused ones it has not moved, so no part
    // of the copy was put in.
    EXPECT_EQ(song.at(c.countAfter), notes.back());
  }
}

// N on: a letter or R sets the note and goes on to the next; the sign on row 2
// says so. N off: the cursor stays, as without it.
TEST_F(BlockKeys, NoteByNoteEntry) {
  const std::vector<NoteEntry> three = numberedSong(3);
  // With N on, C and D go to notes 1 and 2 and leave the cursor on 3. On the last note there is
  // nowhere to go, so of C, D, E, F the E lands on note 3 and the F replaces it.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::string> names;  // the note names after
    int cursor;
    bool on;
  };
  const Case cases[] = {
      {"off, the cursor stays", {"c", "d"}, {"D ", three[1].noteName, three[2].noteName}, 1, false},
      {"on, each note goes on", {"n", "c", "d"}, {"C ", "D ", three[2].noteName}, 3, true},
      {"R too", {"N", "r", "e"}, {"~~", "E ", three[2].noteName}, 3, true},
      {"the last note keeps the cursor", {"n", "c", "d", "e", "f"}, {"C ", "D ", "F "}, 3, true},
      {"digits do not move", {"n", "3", "7"}, {three[0].noteName, three[1].noteName, three[2].noteName}, 1, true},
      {"off again", {"n", "c", "n", "d"}, {"C ", "D ", three[2].noteName}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session starts with the mode off, so the first N of a case turns it on even when the
    // case before ended with it on.
    openSession(three);
    pressAll(c.keys);
    for (int index = 1; index <= 3; ++index)
      EXPECT_EQ(song.at(index).noteName, c.names[static_cast<std::size_t>(index - 1)]) << "note " << index;
    EXPECT_EQ(session->cursorIndex, c.cursor);
    EXPECT_EQ(session->noteByNote, c.on);
    // The sign is 12 characters wide, columns 50 to 61; with the mode off the same columns must be
    // blank, which shows that a second N wipes it.
    EXPECT_EQ(rowText(2, 50, 61), c.on ? "Note by note" : std::string(12, ' '));
    expectOnlyHighlightAt(cellPosition(c.cursor, EditField::Note));
  }
}

TEST_F(BlockKeys, NoteByNoteSoundsEachNoteOnce) {
  openSession({note("C ", "3 ", "Qn"), note("D ", "3 ", "Hn")});
  pressAll({"n", "a"});
  // One tone only, the A just entered at 440 Hz for the quarter note's 9 ticks. Going on to the
  // next note must not sound the D that the cursor lands on.
  EXPECT_EQ(heardTones(), (std::vector<HeardTone>{{440, 9}}));
  // The name cell of note 2, where the cursor went after the entry.
  expectOnlyHighlightAt({4, 19});
}

}  // namespace
}  // namespace tunedeck::testing
