/*
 * Presses keys on an editor session and checks what U and Ctrl-R leave behind: notes, cursor,
 * screen, tones and whether the song counts as unsaved. The first four tests send keys straight to
 * an open session, so they can look at it between keys. The last runs the whole editor twice on
 * typed keys, because loading a song is part of what it checks.
 */
#include <gtest/gtest.h>

#include "editor/closing.h"
#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

const std::string kRight = extendedKey(scan::kRight);
const std::string kDown = extendedKey(scan::kDown);
const std::string kEnd = extendedKey(scan::kEnd);
const std::string kIns = extendedKey(scan::kInsert);
const std::string kDel = extendedKey(scan::kDelete);
const std::string kUndo = "u";
const std::string kRedo = "\x12";  // Ctrl-R

const NoteEntry kA = note("A ", "3 ", "Qn");
const NoteEntry kB = note("B ", "4 ", "Hn");
const NoteEntry kC = note("C ", "2 ", "En");
// D and E have the octave and length of A, so typing d or e on a kA gives exactly kD or kE.
const NoteEntry kD = note("D ", "3 ", "Qn");
const NoteEntry kE = note("E ", "3 ", "Qn");

using SongHistoryKeys = EditorTest;

// Key sequences on a song, the song they leave and where the cursor is; the
// grid shows that song and only the cursor cell is highlighted.
TEST_F(SongHistoryKeys, UndoAndRedoLeaveTheSongAndTheCursor) {
  const std::vector<NoteEntry> abc{kA, kB, kC};
  std::vector<NoteEntry> hundred = numberedSong(100);
  std::vector<NoteEntry> hundredWithRest = hundred;
  // Ins on 100 notes puts a rest first and pushes note 100 out, so the count stays 100. Undo has
  // to bring that note back as well as close the place.
  hundredWithRest.insert(hundredWithRest.begin(), kRestEntry);
  hundredWithRest.pop_back();
  // In "steps go back in order" the song goes from A B C to D B C, D E C, D C after Del, and D F.
  // Two undos take back the f and the Del, which leaves D E C with the cursor on note 2. That E
  // has octave 4 and length Hn, since the letter replaced only the name of the B.
  struct Case {
    const char* what;
    std::vector<NoteEntry> start;
    std::vector<std::string> keys;
    std::vector<NoteEntry> song;
    int index;
    EditField field;
  };
  // clang-format off
  const Case cases[] = {
      {"a note name taken back", abc, {"d", kUndo}, abc, 1, EditField::Note},
      {"and put back", abc, {"d", kUndo, kRedo}, {kD, kB, kC}, 1, EditField::Note},
      {"the cursor returns to the changed note", abc, {"d", kRight, kRight, kDown, "U"}, abc, 1, EditField::Note},
      {"put back from elsewhere", abc, {"d", kUndo, kEnd, kRedo}, {kD, kB, kC}, 1, EditField::Note},
      {"an octave", abc, {kDown, "5", kRight, kUndo}, abc, 1, EditField::Octave},
      {"a length", abc, {kDown, kDown, "1", kUndo}, abc, 1, EditField::Duration},
      {"a length put back", abc, {kDown, kDown, "1", kUndo, kRedo}, {note("A ", "3 ", "Wn"), kB, kC}, 1,
       EditField::Duration},
      {"the sharp", abc, {"3", kUndo}, abc, 1, EditField::Note},
      {"the sharp put back", abc, {"3", kUndo, kRedo}, {note("A#", "3 ", "Qn"), kB, kC}, 1, EditField::Note},
      {"a rest", abc, {kRight, "r", kUndo}, abc, 2, EditField::Note},
      {"Ins taken back", abc, {kRight, kIns, kUndo}, abc, 2, EditField::Note},
      {"Ins put back", abc, {kRight, kIns, kUndo, kRedo}, {kA, kRestEntry, kB, kC}, 2, EditField::Note},
      {"Del taken back", abc, {kDel, kUndo}, abc, 1, EditField::Note},
      {"Del put back", abc, {kDel, kUndo, kRedo}, {kB, kC}, 1, EditField::Note},
      {"Del of the last note taken back", abc, {kEnd, kDel, kUndo}, abc, 3, EditField::Note},
      {"Del of the last note put back", abc, {kEnd, kDel, kUndo, kRedo}, {kA, kB}, 2, EditField::Note},
      {"Ins on a full song gets its last note back", hundred, {kIns, kUndo}, hundred, 1, EditField::Note},
      {"and loses it again", hundred, {kIns, kUndo, kRedo}, hundredWithRest, 1, EditField::Note},
      {"Ins on an empty song", {}, {kIns, kUndo}, {}, 1, EditField::Note},
      {"steps go back in order",
       abc,
       {"d", kRight, "e", kDel, "f", kUndo, kUndo},
       {kD, note("E ", "4 ", "Hn"), kC},
       2,
       EditField::Note},
      {"back to the start",
       abc,
       {"d", kRight, "e", kDel, "f", kUndo, kUndo, kUndo, kUndo},
       abc,
       1,
       EditField::Note},
      {"and forward in order",
       abc,
       {"d", kRight, "e", kDel, "f", kUndo, kUndo, kUndo, kRedo, kRedo},
       {kD, kC},
       2,
       EditField::Note},
      {"a new change drops what was taken back", abc, {"d", kUndo, "e", kRedo}, {kE, kB, kC}, 1, EditField::Note},
      {"a key that changes nothing is no step", abc, {"d", "d", "6", kUndo}, abc, 1, EditField::Note},
      {"nothing to take back", abc, {kRight, kUndo}, abc, 2, EditField::Note},
      {"nothing to put back", abc, {"d", kRedo}, {kD, kB, kC}, 1, EditField::Note},
      {"Alt-E and Ctrl-End are neither", abc, {"d", extendedKey(117), kUndo, extendedKey(18)}, abc, 1,
       EditField::Note},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession(c.start);
    pressAll(c.keys);
    // An assertion, because the loop below would read past the end of c.song if the count were too
    // large.
    ASSERT_EQ(session->noteCount, static_cast<int>(c.song.size()));
    for (int index = 1; index <= session->noteCount; ++index)
      EXPECT_EQ(song.at(index), c.song[static_cast<std::size_t>(index - 1)]) << "note " << index;
    EXPECT_EQ(session->cursorIndex, c.index);
    EXPECT_EQ(session->cursorField, c.field);
    // Covers four notes even for shorter songs: Ins on A B C reaches note 4, whose cells must be
    // right again after U.
    for (int index = 1; index <= std::max<int>(static_cast<int>(c.start.size()), 4); ++index)
      for (const EditField field : {EditField::Note, EditField::Octave, EditField::Duration})
        EXPECT_EQ(cellAt(cellPosition(index, field)), shownText(*session, index, field)) << "note " << index;
    expectOnlyHighlightAt(cellPosition(c.index, c.field));
  }
}

// The note a step brings back sounds as the key that changed it let it sound.
TEST_F(SongHistoryKeys, ChangedNoteSoundsAsItsKeyWould) {
  // A tone is the base frequency times the octave factor, rounded: A is 55 * 8 = 440, C is 32.7 *
  // 8 = 261.6, heard as 262. Taking back a rest expects no tone although the A returns, because a
  // step sounds as its key did.
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> keys;
    std::vector<HeardTone> heard;
  };
  const Case cases[] = {
      {"a letter taken back", {"c"}, {kUndo}, {{440, 9}}},
      {"and put back", {"c", kUndo}, {kRedo}, {{262, 9}}},
      {"a length", {kDown, kDown, "2"}, {kUndo}, {{440, 9}}},
      {"the sharp twice", {"3"}, {kUndo}, {{440, 9}, {440, 9}}},
      {"the sharp put back twice", {"3", kUndo}, {kRedo}, {{466, 9}, {466, 9}}},
      {"a rest is silent", {"r"}, {kUndo, kRedo}, {}},
      {"Ins and Del are silent", {kIns, kDel}, {kUndo, kUndo, kRedo}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession({kA, kB});
    pressAll(c.before);
    // Drops the tones of the keys that set up the case, so the log holds just those of the steps.
    audio.clear();
    pressAll(c.keys);
    EXPECT_EQ(heardTones(), c.heard);
  }
}

TEST_F(SongHistoryKeys, ReachesBackOverTheWholeSession) {
  openSession({kA, kB});
  constexpr int kChanges = 1500;
  // The letters alternate because a key that changes nothing adds no step. The last press, i =
  // 1499, is a d, so the redos must end on kD.
  for (int i = 0; i < kChanges; ++i) press(i % 2 == 0 ? "c" : "d");
  // Moves off the changed note, so the undos have to bring the cursor back.
  moveCursorTo(*session, 2, EditField::Duration);
  for (int i = 0; i < kChanges; ++i) press(kUndo);
  EXPECT_EQ(song.at(1), kA);
  expectOnlyHighlightAt(cellPosition(1, EditField::Note));
  press(kUndo);
  EXPECT_EQ(song.at(1), kA);
  for (int i = 0; i < kChanges; ++i) press(kRedo);
  EXPECT_EQ(song.at(1), kD);
}

// What a window's close asks about: the song differs from the file it was
// loaded from or last saved to; a change and its undo cancel out.
TEST_F(SongHistoryKeys, SavingKeepsTheHistoryAndMarksWhereTheFileIs) {
  shell.state.currentFile = "song.sng";
  writeFile("song.sng", songText({"55,8,9", "62,16,18"}));
  openSession({kA, kB});
  // The first s saves D B, so U then differs from the file and Ctrl-R matches it again. After e
  // the history is one step long, as it was at the save, but the song is E B: the number of steps
  // alone does not tell whether it is saved. U then gives A B, still not D B, until the last s
  // writes it.
  struct Step {
    std::string key;
    bool changed;
  };
  // clang-format off
  const Step steps[] = {
      {"d", true}, {"s", false}, {kUndo, true}, {kRedo, false}, {kUndo, true},
      // The saved song is out of reach once a new change replaces it.
      {"e", true}, {kUndo, true}, {"s", false},
  };
  // clang-format on
  EXPECT_FALSE(unsavedChanges(*session));
  for (const Step& step : steps) {
    press(step.key);
    EXPECT_EQ(unsavedChanges(*session), step.changed) << "after " << step.key;
  }
  EXPECT_EQ(readFile("song.sng"), songText({"55,8,9", "62,16,18"}));
  press(kRedo);
  EXPECT_EQ(song.at(1), kE);
}

TEST_F(SongHistoryKeys, LoadingStartsAFreshHistory) {
  writeFile("one.sng", songText({"55,8,9"}));
  writeFile("two.sng", songText({"62,16,18"}));
  // Leaves a d as the last change of the first run. If that step outlived the load, the u typed
  // below would put an A where two.sng has its B.
  backend.typeText("one\rd\x1b\x1b");
  ASSERT_TRUE(runEditor());
  backend.typeText("two\ru");
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(song.at(1), kB);
  expectOnlyHighlightAt({4, 16});
}

}  // namespace
}  // namespace tunedeck::testing
