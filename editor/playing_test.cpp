/*
 * Checks Enter and [P] by the tones the test audio records, the time that passes on the test
 * clock, and where the highlight ends up. A played note leaves two entries, the tone and then a
 * silence a quarter as long, while Enter leaves only the tone. Keys are scheduled at clock times,
 * so a test can decide which pass of the play loop finds them.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

using std::chrono::milliseconds;
using Playing = EditorTest;

// The expected tones are base times octave factor, rounded: A in octave 3 is 55 * 8 = 440, and C
// in octave 4 is 32.7 * 16 = 523.2, heard as 523.
TEST_F(Playing, EnterSoundsTheCursorNoteInAnyFieldWithoutGap) {
  openSession({note("A ", "3 ", "Qn"), note("C ", "4 ", "En")});
  const Screen before = console.screen();
  press("\r");
  moveCursorTo(*session, 2, EditField::Duration);
  const Screen moved = console.screen();
  press("\r");
  EXPECT_EQ(heardTones(), (std::vector<HeardTone>{{440, 9}, {523, 4.5}}));
  EXPECT_EQ(console.screen(), moved);
  // Shows that moving the cursor does change the screen, so the comparison above is able to notice
  // a redraw.
  EXPECT_NE(before, moved);
}

TEST_F(Playing, PlayFromTheCursorToTheEnd) {
  openSession({note("A ", "3 ", "Qn"), note("C ", "4 ", "En"), note("~~", "3 ", "Wn")});
  moveCursorTo(*session, 2, EditField::Note);
  press("p");
  EXPECT_EQ(heardTones(), (std::vector<HeardTone>{{523, 4.5}, {0, 1.125}, {0, 36}, {0, 9}}));
  EXPECT_EQ(session->cursorIndex, 3);
  expectOnlyHighlightAt({4, 22});
}

TEST_F(Playing, PauseAfterEachNoteRunsOnTheClock) {
  openSession({note("A ", "3 ", "Qn")});
  const Nanos start = console.now();
  press("P");
  // The quarter note, then its pause of 9 x 500 steps of 10 us while the quarter-length silence sounds.
  EXPECT_EQ(console.now(), start + ticksToNanos(9) + milliseconds(45));
  EXPECT_EQ(heardTones(), (std::vector<HeardTone>{{440, 9}, {0, 2.25}}));
  expectOnlyHighlightAt({4, 16});
}

// The loop looks for a key only before each note, so the key is found when note 8 is due and note
// 7 sounds in full. The time chosen is 67.5 + 4 = 71.5 ticks, inside note 7's span from 67.5 to
// 76.5.
TEST_F(Playing, KeyWhileNoteSevenSoundsStopsAfterIt) {
  openSession(std::vector<NoteEntry>(10, note("A ", "3 ", "Qn")));
  // Each note takes 9 ticks and its silence 2.25 more; note 7 starts after six of them.
  const Nanos duringNoteSeven = ticksToNanos(6 * 11.25 + 4);
  backend.pressKeyAt(duringNoteSeven, "x");
  backend.pressKeyAt(duringNoteSeven + milliseconds(10), "y");
  press("P");
  EXPECT_EQ(audio.tones().size(), 14u);
  EXPECT_EQ(session->cursorIndex, 7);
  expectOnlyHighlightAt({4, 34});
  // The stopping key must not reach the song as an edit.
  EXPECT_EQ(song.at(7), note("A ", "3 ", "Qn"));
  // The stopping key is used up; the one after it waits for the key loop.
  EXPECT_EQ(console.pollKey(), "y");
}

// No note was started, so the play ends with the cursor one note before its start: from 5 to 4, at
// column 16 + 3 * 3 = 25.
TEST_F(Playing, KeyAlreadyWaitingStepsTheCursorBack) {
  openSession(numberedSong(8));
  moveCursorTo(*session, 5, EditField::Note);
  backend.pressKeyAt(console.now(), "x");
  press("P");
  EXPECT_TRUE(audio.tones().empty());
  EXPECT_EQ(session->cursorIndex, 4);
  expectOnlyHighlightAt({4, 25});
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(Playing, KeyAlreadyWaitingOnNoteOneStays) {
  openSession(numberedSong(8));
  backend.pressKeyAt(console.now(), "x");
  press("P");
  EXPECT_EQ(session->cursorIndex, 1);
  expectOnlyHighlightAt({4, 16});
}

TEST_F(Playing, PlayOnlyFromTheNoteField) {
  openSession(numberedSong(8));
  for (const EditField field : {EditField::Octave, EditField::Duration}) {
    moveCursorTo(*session, 3, field);
    press("P");
    EXPECT_TRUE(audio.tones().empty());
    expectOnlyHighlightAt(cellPosition(3, field));
  }
}

TEST_F(Playing, TemplatePlaysHundredRestsAndEndsOnTheLast) {
  openSession(std::vector<NoteEntry>(100, NoteEntry{0, 8, 9, "~~", "3 ", "Qn"}));
  press("P");
  const std::vector<HeardTone> heard = heardTones();
  // Must hold before the loop, which reads the entries in pairs up to index 199.
  ASSERT_EQ(heard.size(), 200u);
  for (std::size_t i = 0; i < heard.size(); i += 2) {
    EXPECT_EQ(heard[i], (HeardTone{0, 9}));
    EXPECT_EQ(heard[i + 1], (HeardTone{0, 2.25}));
  }
  EXPECT_EQ(session->cursorIndex, 100);
  expectOnlyHighlightAt({16, 73});
}

}  // namespace
}  // namespace tunedeck::testing
