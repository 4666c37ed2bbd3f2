/*
 * Drives the cursor keys through a real session and checks two things that must agree: the index
 * and field the session holds, and the single highlighted cell on the screen. One table covers
 * single moves and their limits, a second test the colours of cells left behind, and a third a
 * long run in which a leftover highlight from an earlier key would show.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

const std::string kRight = extendedKey(scan::kRight);
const std::string kLeft = extendedKey(scan::kLeft);
const std::string kUp = extendedKey(scan::kUp);
const std::string kDown = extendedKey(scan::kDown);
const std::string kHome = extendedKey(scan::kHome);
const std::string kEnd = extendedKey(scan::kEnd);
// A plain character, unlike the extended keys above, yet it has to make the same move as Left.
const std::string kBackspace = "\b";

using CursorKeys = EditorTest;

// Positions follow from the grid: three rows per group from row 4 and three columns per note from
// column 16. The octave of note 47 is in the third group, seventh place, so row 4 + 6 + 1 = 11 and
// column 16 + 18 = 34.
TEST_F(CursorKeys, MoveAsTheGridIsLaidOut) {
  struct Case {
    const char* what;
    int noteCount;
    int startIndex;
    EditField startField;
    std::vector<std::string> keys;
    int index;
    EditField field;
    CellPosition at;
  };
  // The song lengths set the limits: 40 fills two groups, 30 and 47 end partway through one, 100
  // is a full song, and 0 leaves the cursor on note 1 with no note under it.
  const Case cases[] = {
      {"Right from note 20 goes on to the next group", 40, 20, EditField::Note, {kRight}, 21, EditField::Note, {7, 16}},
      {"Right keeps the field", 40, 20, EditField::Duration, {kRight}, 21, EditField::Duration, {9, 16}},
      {"Left from note 21 goes back to the group above",
       40,
       21,
       EditField::Note,
       {kLeft},
       20,
       EditField::Note,
       {4, 73}},
      {"Backspace moves like Left", 40, 21, EditField::Octave, {kBackspace}, 20, EditField::Octave, {5, 73}},
      {"Left on note 1 stays", 40, 1, EditField::Octave, {kLeft}, 1, EditField::Octave, {5, 16}},
      {"Backspace on note 1 after Downs stays",
       40,
       1,
       EditField::Note,
       {kDown, kDown, kBackspace},
       1,
       EditField::Duration,
       {6, 16}},
      {"Right on the last note stays", 40, 40, EditField::Note, {kRight}, 40, EditField::Note, {7, 73}},
      {"Up from the note of 25 goes to the duration of 5",
       40,
       25,
       EditField::Note,
       {kUp},
       5,
       EditField::Duration,
       {6, 28}},
      {"Up from a note of the first group stays", 40, 5, EditField::Note, {kUp}, 5, EditField::Note, {4, 28}},
      {"Up from the duration goes to the octave", 40, 5, EditField::Duration, {kUp}, 5, EditField::Octave, {5, 28}},
      {"Down through the fields to the next group",
       30,
       5,
       EditField::Note,
       {kDown, kDown, kDown},
       25,
       EditField::Note,
       {7, 28}},
      {"Down from a duration with no note 20 on stays",
       30,
       15,
       EditField::Duration,
       {kDown},
       15,
       EditField::Duration,
       {6, 58}},
      {"Down in the last group stays", 100, 85, EditField::Duration, {kDown}, 85, EditField::Duration, {18, 28}},
      {"End from an octave in a song of 47 notes", 47, 3, EditField::Octave, {kEnd}, 47, EditField::Note, {10, 34}},
      {"End, Down in a song of 47 notes", 47, 3, EditField::Octave, {kEnd, kDown}, 47, EditField::Octave, {11, 34}},
      {"Home from the last group", 100, 99, EditField::Octave, {kHome}, 1, EditField::Note, {4, 16}},
      {"End on an empty song does nothing", 0, 1, EditField::Octave, {kEnd}, 1, EditField::Octave, {5, 16}},
      {"Right on an empty song stays", 0, 1, EditField::Note, {kRight}, 1, EditField::Note, {4, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession(numberedSong(c.noteCount));
    // Sets the start directly, so a case depends only on the keys it lists.
    moveCursorTo(*session, c.startIndex, c.startField);
    pressAll(c.keys);
    EXPECT_EQ(session->cursorIndex, c.index);
    EXPECT_EQ(session->cursorField, c.field);
    expectOnlyHighlightAt(c.at);
  }
}

// Each Down leaves one cell, which is checked before the next key: the note cell goes back to
// foreground 11 and the octave cell to 1, both on background 4 without blinking.
TEST_F(CursorKeys, OldCellGetsItsNormalColoursBack) {
  openSession(numberedSong(30));
  press(kDown);
  const Cell& noteCell = console.screen().at(4, 16);
  EXPECT_EQ(std::tuple(int{noteCell.foreground}, int{noteCell.background}, noteCell.blink), std::tuple(11, 4, false));
  press(kDown);
  const Cell& octaveCell = console.screen().at(5, 16);
  EXPECT_EQ(std::tuple(int{octaveCell.foreground}, int{octaveCell.background}, octaveCell.blink),
            std::tuple(1, 4, false));
}

TEST_F(CursorKeys, OneCellHighlightedAfterEveryKeyOfALongRun) {
  openSession(numberedSong(47));
  const std::vector<std::string> keys{kEnd,  kRight, kDown, kDown, kDown, kUp,    kUp,   kUp,       kUp,
                                      kLeft, kLeft,  kHome, kLeft, kUp,   kDown,  kDown, kDown,     kDown,
                                      kDown, kDown,  kDown, kDown, kDown, kRight, kEnd,  kBackspace};
  for (const std::string& key : keys) {
    press(key);
    // The expected cell comes from the session itself, so the loop proves that screen and cursor
    // agree, not that the cursor went to the right place.
    const CellPosition at = cellPosition(session->cursorIndex, session->cursorField);
    expectOnlyHighlightAt(at);
  }
  // The path ends as follows: Home gives note 1, eight Downs reach the duration of 41, the ninth
  // stays because there is no note 61, Right gives 42, End 47 and Backspace 46.
  EXPECT_EQ(session->cursorIndex, 46);
}

}  // namespace
}  // namespace tunedeck::testing
