/*
 * Presses the keys that change a song and compares the stored entries, the cells on the screen,
 * the highlight and the tones heard. The first table covers keys that alter one note, the second
 * Ins and Del, which shift the notes behind the cursor. The remaining tests cover what a rest
 * redraws, an empty song over a leftover entry, and notes the tone generator refuses. Tones are
 * collected from the start of a session, so the tables clear them just before the key under test.
 */
#include <gtest/gtest.h>

#include "editor/editor_keys.h"
#include "editor/testing/editor_test_support.h"
#include "shell/error_trap.h"

namespace tunedeck::testing {
namespace {

using EditingKeys = EditorTest;

// The template's rest, as a new song holds it: octave 3, a quarter.
const NoteEntry kTemplateRest{0.0f, 8.0f, 9.0f, "~~", "3 ", "Qn"};

// The note under test stands between two others, so a key that writes to the wrong index is caught
// as well. A key outside its field must change nothing and stay silent, while a digit without a
// meaning in its field still sounds the unchanged note.
TEST_F(EditingKeys, ChangeTheCellOfTheirFieldAndSoundTheNote) {
  struct Case {
    EditField field;
    std::string key;
    NoteEntry before;
    NoteEntry after;
    std::string cell;
    // Frequency and length in ticks of each tone expected, in order; empty when the key must not
    // sound the note.
    std::vector<HeardTone> tones;
  };
  const NoteEntry a3 = note("A ", "3 ", "Qn");
  const NoteEntry a3Whole = note("A ", "3 ", "Wn");
  // A tone's frequency is the base number times the octave factor, rounded: C in octave 3 is 32.7
  // * 8 = 261.6, heard as 262. Lengths are parts of a whole note of 36 ticks, so a 64th is 0.5625
  // and a dotted half 18 * 1.5 = 27. A sharp that takes effect is heard twice, one that finds no
  // step once.
  const Case cases[] = {
      {EditField::Note, "C", kTemplateRest, note("C ", "3 ", "Qn"), "C ", {{262, 9}}},
      {EditField::Note, "c", kTemplateRest, note("C ", "3 ", "Qn"), "C ", {{262, 9}}},
      {EditField::Note, "B", note("E ", "5 ", "Hn"), note("B ", "5 ", "Hn"), "B ", {{1984, 18}}},
      // No octave: 32.7 times 0 is silence.
      {EditField::Note, "C", kRestEntry, NoteEntry{32.7f, 0, 9, "C ", "--", "Qn"}, "C ", {{0, 9}}},
      {EditField::Note, "3", note("E ", "3 ", "Qn"), note("F ", "3 ", "Qn"), "F ", {{349, 9}, {349, 9}}},
      {EditField::Note, "3", note("C ", "3 ", "En"), note("C#", "3 ", "En"), "C#", {{280, 4.5}, {280, 4.5}}},
      {EditField::Note, "3", note("G ", "4 ", "Qn"), note("G#", "4 ", "Qn"), "G#", {{831, 9}, {831, 9}}},
      {EditField::Note, "3", note("F ", "1 ", "Qn"), note("F#", "1 ", "Qn"), "F#", {{92, 9}, {92, 9}}},
      {EditField::Note, "3", note("B ", "3 ", "Qn"), note("B ", "3 ", "Qn"), "B ", {{496, 9}}},
      {EditField::Note, "3", note("C#", "3 ", "Qn"), note("C#", "3 ", "Qn"), "C#", {{280, 9}}},
      {EditField::Note, "3", kTemplateRest, kTemplateRest, "~~", {{0, 9}}},
      // "#" is the sharp as "3" is, in a note cell only.
      {EditField::Note, "#", a3, note("A#", "3 ", "Qn"), "A#", {{466, 9}, {466, 9}}},
      {EditField::Note, "#", note("E ", "3 ", "Qn"), note("F ", "3 ", "Qn"), "F ", {{349, 9}, {349, 9}}},
      {EditField::Note, "#", note("B ", "3 ", "Qn"), note("B ", "3 ", "Qn"), "B ", {{496, 9}}},
      {EditField::Octave, "#", note("A ", "1 ", "Qn"), note("A ", "1 ", "Qn"), "1 ", {}},
      {EditField::Duration, "#", a3Whole, a3Whole, "Wn", {}},
      {EditField::Note, "R", note("A ", "3 ", "Hn"), kRestEntry, "~~", {}},
      {EditField::Note, "r", note("A ", "3 ", "Hn"), kRestEntry, "~~", {}},
      {EditField::Note, "5", a3, a3, "A ", {{440, 9}}},
      {EditField::Note, "0", a3, a3, "A ", {{440, 9}}},
      {EditField::Octave, "3", note("A ", "1 ", "Qn"), a3, "3 ", {{440, 9}}},
      {EditField::Octave, "5", note("C ", "3 ", "Qn"), note("C ", "5 ", "Qn"), "5 ", {{1046, 9}}},
      {EditField::Octave, "1", note("F#", "3 ", "Qn"), note("F#", "1 ", "Qn"), "1 ", {{92, 9}}},
      {EditField::Octave, "6", a3, a3, "3 ", {{440, 9}}},
      {EditField::Octave, "0", a3, a3, "3 ", {{440, 9}}},
      {EditField::Octave, "C", a3, a3, "3 ", {}},
      {EditField::Octave, "R", a3, a3, "3 ", {}},
      {EditField::Duration, "3", a3Whole, a3, "Qn", {{440, 9}}},
      {EditField::Duration, "1", a3, a3Whole, "Wn", {{440, 36}}},
      {EditField::Duration, "7", a3, note("A ", "3 ", "64"), "64", {{440, 0.5625}}},
      {EditField::Duration, "8", a3, note("A ", "3 ", "H."), "H.", {{440, 27}}},
      {EditField::Duration, "9", a3, note("A ", "3 ", "Q."), "Q.", {{440, 13.5}}},
      {EditField::Duration, "0", a3, note("A ", "3 ", "E."), "E.", {{440, 6.75}}},
      {EditField::Duration, "A", a3, a3, "Qn", {}},
      {EditField::Duration, "r", a3, a3, "Qn", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + c.key + " on " + c.before.noteName + c.before.octaveName + c.before.durationName);
    openSession({note("D ", "2 ", "Hn"), c.before, note("E ", "4 ", "Qn")});
    moveCursorTo(*session, 2, c.field);
    // Leaves only the tones of the key pressed next for the comparison below.
    audio.clear();
    press(c.key);
    EXPECT_EQ(song.at(2), c.after);
    // These keys leave the cursor where it was, so the changed cell is also the one that must be
    // highlighted.
    const CellPosition at = cellPosition(2, c.field);
    EXPECT_EQ(cellAt(at), c.cell);
    expectOnlyHighlightAt(at);
    EXPECT_EQ(heardTones(), c.tones);
    EXPECT_EQ(song.at(1), note("D ", "2 ", "Hn"));
    EXPECT_EQ(song.at(3), note("E ", "4 ", "Qn"));
  }
}

// R is pressed in the note cell but replaces the whole entry, so the other two cells must be
// redrawn too: octave "3 " becomes "--" and length "Hn" becomes "Qn". Foreground 1 shows that the
// octave cell is in its normal colour.
TEST_F(EditingKeys, RestRedrawsItsOctaveAndDurationCells) {
  openSession({note("A ", "3 ", "Hn")});
  press("R");
  EXPECT_EQ(rowText(5, 16, 17), "--");
  EXPECT_EQ(rowText(6, 16, 17), "Qn");
  EXPECT_EQ(console.screen().at(5, 16).foreground, 1);
}

// In a numbered song note i carries the number i, so the list of numbers afterwards shows which
// notes moved, which was lost and where the rest went in.
TEST_F(EditingKeys, InsertAndDeleteAtTheEdges) {
  struct Case {
    const char* what;
    int noteCount;
    int cursor;
    EditField field;
    std::string key;
    std::vector<float> after;  // the notes' numbers, 0 for the inserted rest
    // Differs from the start only when the last note is deleted, since the cursor then has to step
    // back onto the song.
    int cursorAfter;
    std::vector<int> blanked;  // notes whose cells are blank now
  };
  // Both ends are included: numbers(4, 10) holds seven values.
  const auto numbers = [](int first, int last) {
    std::vector<float> out;
    for (int i = first; i <= last; ++i) out.push_back(static_cast<float>(i));
    return out;
  };
  // The first list is taken by value, so appending to it leaves the caller's list alone.
  const auto join = [](std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string ins = extendedKey(scan::kInsert);
  const std::string del = extendedKey(scan::kDelete);
  // Ins at note 5 of 10 gives 4 notes, the rest and 6 more, 11 in all. On a full song 49 notes,
  // the rest and notes 50 to 99 make 100 again, and note 100 is gone. Del refuses the only note,
  // and both keys do nothing outside the note field.
  const Case cases[] = {
      {"Ins in the middle", 10, 5, EditField::Note, ins, join(join(numbers(1, 4), {0}), numbers(5, 10)), 5, {}},
      {"Ins on a full song loses the last note",
       100,
       50,
       EditField::Note,
       ins,
       join(join(numbers(1, 49), {0}), numbers(50, 99)),
       50,
       {}},
      {"Ins on the last note", 10, 10, EditField::Note, ins, join(join(numbers(1, 9), {0}), {10}), 10, {}},
      {"Ins on an empty song makes one rest", 0, 1, EditField::Note, ins, {0}, 1, {}},
      {"Ins in the octave field", 10, 5, EditField::Octave, ins, numbers(1, 10), 5, {}},
      {"Del on the last note", 10, 10, EditField::Note, del, numbers(1, 9), 9, {10}},
      {"Del in the middle", 10, 3, EditField::Note, del, join(numbers(1, 2), numbers(4, 10)), 3, {10}},
      {"Del on the last of a full song", 100, 100, EditField::Note, del, numbers(1, 99), 99, {100}},
      {"Del on note 1", 10, 1, EditField::Note, del, numbers(2, 10), 1, {10}},
      {"Del on the only note", 1, 1, EditField::Note, del, numbers(1, 1), 1, {}},
      {"Del on an empty song", 0, 1, EditField::Note, del, {}, 1, {}},
      {"Del in the duration field", 10, 10, EditField::Duration, del, numbers(1, 10), 10, {}},
      {"Extended s acts as Del",
       10,
       3,
       EditField::Note,
       std::string{'\0', 's'},
       join(numbers(1, 2), numbers(4, 10)),
       3,
       {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSession(numberedSong(c.noteCount));
    moveCursorTo(*session, c.cursor, c.field);
    audio.clear();
    press(c.key);
    std::vector<float> numbersAfter;
    // Reading up to noteCount makes the comparison check the length of the song as well as its
    // order.
    for (int i = 1; i <= session->noteCount; ++i) numbersAfter.push_back(song.at(i).baseFrequency);
    EXPECT_EQ(numbersAfter, c.after);
    EXPECT_EQ(session->cursorIndex, c.cursorAfter);
    // The shifted notes must also be redrawn: a cell still showing its old neighbour would differ
    // from the entry here.
    for (int i = 1; i <= session->noteCount; ++i) {
      const NoteEntry& entry = song.at(i);
      EXPECT_EQ(cellAt(cellPosition(i, EditField::Note)), entry.noteName) << "note " << i;
      EXPECT_EQ(cellAt(cellPosition(i, EditField::Duration)), entry.durationName) << "note " << i;
    }
    // After Del the old last place lies beyond the song. Its three cells must be blank but keep
    // background 4, the grid's normal colour.
    for (const int gone : c.blanked) {
      for (const EditField field : {EditField::Note, EditField::Octave, EditField::Duration}) {
        const CellPosition at = cellPosition(gone, field);
        EXPECT_EQ(cellAt(at), "  ") << "note " << gone;
        EXPECT_EQ(console.screen().at(at.row, at.column).background, 4);
      }
    }
    // A longer song means Ins added a place, so the whole entry is compared. The full song stays
    // at 100 notes and skips this; there only the 0 in its list stands for the rest.
    if (c.after.size() > static_cast<std::size_t>(c.noteCount)) {
      EXPECT_EQ(song.at(c.cursor), kRestEntry);
    }
    expectOnlyHighlightAt(cellPosition(session->cursorIndex, session->cursorField));
    // Neither key sounds a note, even where a rest was put in.
    EXPECT_TRUE(audio.tones().empty());
  }
}

TEST_F(EditingKeys, EmptySongIgnoresKeysForEntryOneUntilIns) {
  // Entry 1 holds what an earlier run left; it is not part of the empty song.
  const NoteEntry leftOver = note("A ", "3 ", "Qn");
  // Stored before the session opens, so that a key acting on entry 1 despite the count of 0 would
  // visibly change it.
  song.at(1) = leftOver;
  openSession({});
  EXPECT_EQ(rowText(4, 16, 21), "      ");
  expectOnlyHighlightAt({4, 16});

  // Down and Up still change the field on an empty song, so "4" is tried in the octave cell and
  // "1" in the duration cell. The two Ups bring the cursor back to the note cell, where the
  // highlight is expected afterwards.
  pressAll({"C", "3", "R", "\r", "P", extendedKey(scan::kDown), "4", extendedKey(scan::kDown), "1",
            extendedKey(scan::kUp), extendedKey(scan::kUp)});
  EXPECT_EQ(song.at(1), leftOver);
  EXPECT_EQ(session->noteCount, 0);
  EXPECT_TRUE(audio.tones().empty());
  EXPECT_EQ(rowText(4, 16, 17), "  ");
  expectOnlyHighlightAt({4, 16});

  // Ins is the way out of an empty song: it raises the count to 1 and puts a rest in place of the
  // leftover entry.
  press(extendedKey(scan::kInsert));
  EXPECT_EQ(session->noteCount, 1);
  EXPECT_EQ(song.at(1), kRestEntry);
  press("G");
  EXPECT_EQ(cellAt({4, 16}), "G ");
  // The rest's octave factor is 0, so G sounds as silence for the rest's 9 ticks. That it is the
  // only tone shows that Ins added none.
  EXPECT_EQ(heardTones(), (std::vector<HeardTone>{{0, 9}}));
}

TEST_F(EditingKeys, NoteTheGeneratorRefusesIsSkippedWithoutRecovery) {
  // 2 Hz times 8 is 16 Hz, which only a song file can hold; the template
  // recovery in force must not rewrite "default.sng" over it.
  shell.state.currentFile = "odd.sng";
  putRecoveryInForce(shell, Recovery::Template);
  // The first note is refused for its frequency, as 16 Hz lies within 1 to 36, the second for its
  // negative length, so both refusals are met.
  openSession({NoteEntry{2.0f, 8.0f, 9.0f, "", "3 ", "Qn"}, NoteEntry{55.0f, 8.0f, -1.0f, "A ", "3 ", ""}});
  press("\r");
  // In a note cell "5" changes nothing and only sounds the note, which tries the refusal through
  // an editing key too.
  press("5");
  press(extendedKey(scan::kRight));
  press("\r");
  EXPECT_TRUE(audio.tones().empty());
  // A recovery would show in one of two ways: another current file, or a "default.sng" on disk.
  EXPECT_EQ(shell.state.currentFile, "odd.sng");
  EXPECT_FALSE(fileExists("default.sng"));
}

}  // namespace
}  // namespace tunedeck::testing
