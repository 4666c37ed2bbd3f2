/*
 * Checks where the editor puts notes on the screen and what it draws there. One test takes
 * cellPosition as plain arithmetic; the others open a session on a list of notes, press keys where
 * a case needs them, and read characters and colours back from the test console. Text and
 * background are compared separately, because a blank cell and an undrawn one hold the same spaces
 * and differ only in colour.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

// Cells are three columns apart, and a group takes three rows, one for each field. Note 47 lies 46
// places after the first, which is 2 groups and 6 cells, so its name belongs at row 4 + 2 * 3 =
// 10, column 16 + 6 * 3 = 34.
TEST(CellPosition, GroupsOfTwentyStackedThreeRowsApart) {
  struct Case {
    int index;
    EditField field;
    CellPosition at;
  };
  const Case cases[] = {
      {1, EditField::Note, {4, 16}},        {20, EditField::Note, {4, 73}},  {21, EditField::Octave, {8, 16}},
      {25, EditField::Duration, {9, 28}},   {47, EditField::Note, {10, 34}}, {81, EditField::Note, {16, 16}},
      {100, EditField::Duration, {18, 73}},
  };
  for (const Case& c : cases) EXPECT_EQ(cellPosition(c.index, c.field), c.at) << "note " << c.index;
}

using EditorScreen = EditorTest;

TEST_F(EditorScreen, RowTwoFrameLabelsLegendAndGrid) {
  shell.state.currentFile = "tune.sng";
  openSession({note("A ", "3 ", "Qn"), note("C#", "5 ", "E.")});

  EXPECT_EQ(rowText(2, 27, 75), "Editing: tune.sng" + std::string(19, ' ') + "[F1] for help");
  EXPECT_EQ(rowText(3, 4, 76), "\xC9" + std::string(71, '\xCD') + "\xBB");
  EXPECT_EQ(rowText(24, 4, 76), "\xC8" + std::string(71, '\xCD') + "\xBC");
  EXPECT_EQ(rowText(4, 4, 24), "\xBA Note......A  C#    ");
  EXPECT_EQ(rowText(5, 4, 20), "\xBA Octave....3  5 ");
  EXPECT_EQ(rowText(6, 4, 20), "\xBA Duration..Qn E.");
  EXPECT_EQ(rowText(16, 6, 15), "Note......");
  EXPECT_EQ(rowText(18, 6, 15), "Duration..");
  EXPECT_EQ(rowText(23, 76, 76), "\xBA");
  EXPECT_EQ(rowText(20, 5, 71), "    Notes: A-G,#,R           Octaves: 1-5             Duration: 1-0");
  EXPECT_EQ(rowText(22, 5, 70), " [Enter] to play highlighted note.  [P] to play;  Any key to stop.");
  EXPECT_EQ(rowText(23, 5, 73), " [Esc] to exit without saving.      [S] to save [Q] to save and exit.");

  struct Colour {
    int row, column, foreground, background;
  };
  // The probes on rows 3 and 19 and in column 75 touch the grid from outside, so a grid background
  // that spills over by one cell is caught.
  const Colour colours[] = {
      {2, 27, 1, 6}, {2, 36, 12, 6}, {2, 63, 12, 6}, {2, 67, 1, 6},  {3, 4, 1, 6},
      {4, 6, 1, 6},  {20, 9, 0, 6},  {23, 42, 0, 6}, {4, 19, 11, 4}, {5, 19, 1, 4},
      {6, 19, 1, 4}, {5, 16, 1, 4},  {18, 75, 1, 6}, {19, 16, 1, 6}, {3, 16, 1, 6},
  };
  for (const Colour& c : colours) {
    const Cell& cell = console.screen().at(c.row, c.column);
    EXPECT_EQ(std::pair(int{cell.foreground}, int{cell.background}), std::pair(c.foreground, c.background))
        << "row " << c.row << ", column " << c.column;
  }
  EXPECT_EQ(console.screen().at(18, 74).background, 4);  // the grid area ends at column 74
  expectOnlyHighlightAt({4, 16});
  EXPECT_TRUE(console.screen().at(4, 16).blink);
}

// Such entries can come from loadSong, which leaves a name empty until some record has a value
// found in its table.
TEST_F(EditorScreen, EntryWithoutNamesShowsBlanks) {
  openSession({note("A ", "3 ", "Qn"), NoteEntry{44.0f, 3.0f, 10.0f, "", "", ""}});
  EXPECT_EQ(rowText(4, 16, 21), "A     ");
  EXPECT_EQ(console.screen().at(4, 19).background, 4);
}

// A cell whose name loading left empty shows the bare grid, also where the
// cursor is, and never what another note showed there before.
TEST_F(EditorScreen, NamelessCellDrawsNothingUnderTheCursor) {
  const NoteEntry nameless{44.0f, 3.0f, 10.0f, "", "", ""};
  struct Case {
    const char* what;
    std::vector<NoteEntry> notes;
    std::vector<std::string> keys;
    int cursorIndex;
  };
  const Case cases[] = {
      {"placed on note 1", {nameless, note("A ", "3 ", "Qn")}, {}, 1},
      {"moved onto it", {note("A ", "3 ", "Qn"), nameless}, {extendedKey(scan::kRight)}, 2},
      {"shifted onto a named cell by Ins",
       {nameless, note("A ", "3 ", "Qn")},
       {extendedKey(scan::kInsert), extendedKey(scan::kRight)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession(c.notes);
    pressAll(c.keys);
    // The position read below is computed from the expected index, so the case stops here if the
    // keys left the cursor elsewhere.
    ASSERT_EQ(session->cursorIndex, c.cursorIndex);
    const CellPosition at = cellPosition(c.cursorIndex, EditField::Note);
    EXPECT_EQ(cellAt(at), "  ");
    EXPECT_EQ(console.screen().at(at.row, at.column).background, 4);
    EXPECT_EQ(console.screen().at(at.row, at.column + 1).background, 4);
    // The cursor does stand on this cell, but without a name there is nothing to show highlighted.
    EXPECT_TRUE(highlightedCells().empty());
  }
}

}  // namespace
}  // namespace tunedeck::testing
