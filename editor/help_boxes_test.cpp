/*
 * Checks the [F1] help box against a scripted console by reading back characters and colours from
 * its screen. Where the box itself is inspected, F1 is pressed with no further key scripted, so
 * the wait inside the handler throws ScriptEnded and leaves box and shadow standing. The last test
 * scripts a closing key instead, so the handler runs through to its repaint. Songs of 30 notes
 * reach into the second group, which the shadow also covers; songs of 3 notes leave those cells
 * blank.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

const std::string kF1 = extendedKey(scan::kF1);

using HelpBoxes = EditorTest;

// What the eye sees: a blank's foreground does not show.
void expectSameLook(const Screen& actual, const Screen& expected) {
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& a = actual.at(row, column);
      const Cell& e = expected.at(row, column);
      // The repaint prints blanks in the cell's own foreground, while drawEditorScreen names no
      // foreground for the empty grid. Comparing foregrounds on blanks would report differences
      // nobody can see.
      const bool sameForeground = a.foreground == e.foreground || (a.code == ' ' && e.code == ' ');
      EXPECT_TRUE(a.code == e.code && a.background == e.background && a.blink == e.blink && sameForeground)
          << "row " << row << ", column " << column;
    }
}

TEST_F(HelpBoxes, TextFollowsTheFieldAtTheCursor) {
  struct Case {
    EditField field;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {EditField::Note,
       {"Enter notes by pressing", "keys A thru G.  The [#]", "key raises any note a", "half step, except 'B'.",
        "Press [R] for a rest."}},
      {EditField::Octave,
       {"  Enter octaves with   ", "keys 1 thru 5.  Octave ", "ranges start with 'C'  ",
        "and end with 'B'. Ex:  ", "    C D E F G A B     "}},
      {EditField::Duration,
       {"Enter duration with    ", "keys 1 thru 0.  1 = Wn ", "2 = Hn, 3 = Qn, 4 = En ", "5 = 16, 6 = 32, 7 = 64 ",
        "8 = H., 9 = Q., 0 = E. "}},
  };
  for (const Case& c : cases) {
    openSession(numberedSong(30));
    moveCursorTo(*session, 2, c.field);
    // No key is scripted: the box stays up and the session ends while it waits.
    EXPECT_THROW(press(kF1), ScriptEnded);
    for (int line = 0; line < 5; ++line) {
      const std::string& text = c.lines[static_cast<std::size_t>(line)];
      // Columns are inclusive: a text of 23 characters from column 6 ends at 6 + 23 - 1 = 28.
      EXPECT_EQ(rowText(3 + line, 6, 5 + static_cast<int>(text.size())), text);
      EXPECT_EQ(console.screen().at(3 + line, 6).background, 7);
      EXPECT_EQ(console.screen().at(3 + line, 6).foreground, 1);
    }
    // Rows 2 and 8 are the box's blank edges, 27 columns from 4 to 30; row 2 must also hide the
    // start of "Editing:" at column 27.
    EXPECT_EQ(rowText(2, 4, 30), std::string(27, ' '));
    EXPECT_EQ(rowText(8, 4, 30), std::string(27, ' '));
    EXPECT_EQ(console.screen().at(8, 30).background, 7);
  }
}

// Each "d = NN" of the duration box is what the digit d gives in a duration cell.
TEST_F(HelpBoxes, DurationBoxNamesWhatEachDigitGives) {
  openSession(numberedSong(30));
  moveCursorTo(*session, 2, EditField::Duration);
  EXPECT_THROW(press(kF1), ScriptEnded);
  std::string boxText;
  // Row 3 holds no "d = NN" pair, so reading starts at row 4. The blank added after each row keeps
  // names and digits of neighbouring rows apart.
  for (int row = 4; row <= 7; ++row) boxText += rowText(row, 6, 28) + " ";
  // The exception skipped the handler's own repaint, so it is called here before the digits are
  // pressed.
  restoreUnderHelpBox(*session);
  for (const char digit : std::string_view("1234567890")) {
    SCOPED_TRACE(std::string("key ") + digit);
    // Searching for the digit with " = " passes over other digits: for 1 it skips "keys 1 thru"
    // and finds "1 = Wn", whose name starts four characters on.
    const std::size_t at = boxText.find(std::string(1, digit) + " = ");
    ASSERT_NE(at, std::string::npos);
    press(std::string(1, digit));
    EXPECT_EQ(boxText.substr(at + 4, 2), song.at(2).durationName);
  }
}

TEST_F(HelpBoxes, ShadowRepeatsTheScreenBeneathWithThirtyNotes) {
  openSession(numberedSong(30));
  EXPECT_THROW(press(kF1), ScriptEnded);
  // Joins names as the shadow prints them, with a blank after each, the last included.
  const auto names = [this](int first, int last, EditField field) {
    std::string text;
    for (int i = first; i <= last; ++i) text += cellText(song.at(i), field) + " ";
    return text;
  };
  EXPECT_EQ(rowText(3, 31, 32), "\xCD\xCD");
  // Note 6 starts at column 16 + 3 * 5 = 31, right under the side shadow; note 26 has the same
  // place in the second group, three rows lower.
  EXPECT_EQ(rowText(4, 31, 32), song.at(6).noteName);
  EXPECT_EQ(rowText(5, 31, 32), song.at(6).octaveName);
  EXPECT_EQ(rowText(6, 31, 32), song.at(6).durationName);
  EXPECT_EQ(rowText(7, 31, 32), song.at(26).noteName);
  EXPECT_EQ(rowText(9, 31, 32), song.at(26).durationName);
  // The label takes columns 6-15 and five notes of three columns take 16-30, which brings the text
  // up to the side shadow at 31.
  EXPECT_EQ(rowText(9, 6, 30), "Duration.." + names(21, 25, EditField::Duration));
  struct Colour {
    int row, column, foreground, background;
  };
  for (const Colour& c : {Colour{3, 31, 1, 5}, Colour{4, 31, 8, 5}, Colour{5, 31, 1, 5}, Colour{7, 32, 8, 5},
                          Colour{9, 6, 1, 5}, Colour{9, 28, 1, 5}, Colour{9, 32, 1, 5}}) {
    const Cell& cell = console.screen().at(c.row, c.column);
    EXPECT_EQ(std::pair(int{cell.foreground}, int{cell.background}), std::pair(c.foreground, c.background))
        << "row " << c.row << ", column " << c.column;
  }
  // Beside the shadow the screen is untouched.
  EXPECT_EQ(rowText(4, 34, 35), song.at(7).noteName);
  EXPECT_EQ(console.screen().at(10, 6).background, 6);
}

TEST_F(HelpBoxes, ShadowShowsBlanksPastTheEndOfAThreeNoteSong) {
  openSession(numberedSong(3));
  EXPECT_THROW(press(kF1), ScriptEnded);
  // Notes 6 and 26 are both past the end, yet their cells must still take the shadow's background.
  for (int row = 4; row <= 9; ++row) {
    EXPECT_EQ(rowText(row, 31, 32), "  ") << "row " << row;
    EXPECT_EQ(console.screen().at(row, 31).background, 5);
  }
  // The 17 blanks are notes 21-25 at three columns each, plus the two columns of note 26.
  EXPECT_EQ(rowText(9, 6, 32), "Duration.." + std::string(17, ' '));
}

TEST_F(HelpBoxes, KeyRepaintsWhatTheBoxCovered) {
  // Three notes test that covered cells past the end come back blank; thirty test that names in
  // both groups come back.
  for (const int noteCount : {3, 30}) {
    SCOPED_TRACE(noteCount);
    shell.state.currentFile = "tune.sng";
    openSession(numberedSong(noteCount));
    moveCursorTo(*session, 2, EditField::Octave);
    const Screen before = console.screen();
    const NoteEntry second = song.at(2);
    // In an octave cell 5 is an editing key, so a closing key that leaked through to the editor
    // could change note 2 or sound it.
    backend.pressKeyAt(console.now() + std::chrono::milliseconds(10), "5");
    audio.clear();
    press(kF1);
    expectSameLook(console.screen(), before);
    // Note 2's octave lies at row 4 + 1, column 16 + 3. The repaint uses normal colours, so the
    // highlight returns only because the handler draws the cursor cell last.
    expectOnlyHighlightAt({5, 19});
    // The closing key did nothing else.
    EXPECT_EQ(song.at(2), second);
    EXPECT_TRUE(audio.tones().empty());
    // An empty poll shows that the closing key was taken from the queue and not left for the key
    // loop.
    EXPECT_EQ(console.pollKey(), "");
    if (noteCount == 3) {
      // Notes 4-6 fill columns 25-33 with their gaps; row 9 holds the durations of notes 21-26,
      // columns 16-33.
      EXPECT_EQ(rowText(4, 25, 33), std::string(9, ' '));
      EXPECT_EQ(rowText(9, 16, 33), std::string(18, ' '));
      EXPECT_EQ(console.screen().at(9, 16).background, 4);
    }
  }
}

}  // namespace
}  // namespace tunedeck::testing
