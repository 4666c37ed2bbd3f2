#include "instrument/keyboard_notes.h"

#include <gtest/gtest.h>

#include "instrument/testing/instrument_checks.h"

namespace tunedeck {
namespace {

TEST(KeyboardNotes, EachNoteIsItsPianoKeyAtItsOwnOctaveFoldedIntoOneToFive) {
  struct Case {
    int midiNote;
    NoteAtOctave expected;
  };
  const Case cases[] = {
      {60, {PianoKey::C, 3}},  // middle C: F at octave 3, 262 Hz
      {61, {PianoKey::CSharp, 3}},  {69, {PianoKey::A, 3}},
      {71, {PianoKey::B, 3}},       {36, {PianoKey::C, 1}},  // the lowest C played as itself
      {47, {PianoKey::B, 1}},       {84, {PianoKey::C, 5}},
      {95, {PianoKey::B, 5}},       {96, {PianoKey::UpperC, 5}},  // the ' key at octave 5
      {35, {PianoKey::B, 1}},                                     // folded up one octave
      {0, {PianoKey::C, 1}},                                      // up three
      {11, {PianoKey::B, 1}},       {97, {PianoKey::CSharp, 5}},  // folded down one octave
      {108, {PianoKey::UpperC, 5}},                               // down one, onto the upper C
      {127, {PianoKey::G, 5}},                                    // down three
  };
  for (const Case& c : cases) {
    const NoteAtOctave got = noteAtOctaveFor(c.midiNote);
    EXPECT_EQ(got, c.expected) << "note " << c.midiNote << " gave key " << static_cast<int>(got.key) << " octave "
                               << got.octave;
  }
  EXPECT_EQ(noteAtOctaveFor(60).octaveFactor(), 8.0f);
}

// Notes arriving within a fraction of the first note's length play one
// after the other at full length with their gaps, as keys typed quickly do,
// each at its own octave while the octave field keeps the keys' octave.
TEST(KeyboardNotes, InAuditionANotePlaysRecordsAndLightsAsItsKeyAtItsOwnOctave) {
  struct Case {
    int midiNote;
    int tone;
    const char* record;
  };
  const Case cases[] = {
      {60, 262, "32.7,8,9"}, {36, 65, "32.7,2,9"},   {95, 1984, "62,32,9"},  {96, 2093, "32.7,64,9"},
      {0, 65, "32.7,2,9"},   {127, 1568, "49,32,9"}, {66, 370, "46.25,8,9"}, {78, 740, "46.25,16,9"},
  };
  InstrumentSession session;
  std::vector<ExpectedTone> tones;
  std::string song;
  double at = 0;
  for (const Case& c : cases) {
    session.backend.playNoteAt(ticksToNanos(at += 0.1), c.midiNote);
    tones = tones + std::vector<ExpectedTone>{{c.tone, 9}, {0, 2.25}};
    song += songLines({c.record});
  }
  // A key after the notes plays at the octave the keys chose. It is typed
  // while the last note sounds: typed while notes still waited, it would go
  // before them.
  at = 11.25 * static_cast<double>(std::size(cases) - 1) + 1;
  session.pressAt(at, "F");
  // Q once all has sounded: among the waiting notes it would drop them.
  session.pressAt(9 * 11.25 + 1, "Q");
  tones = tones + std::vector<ExpectedTone>{{262, 9}, {0, 2.25}};
  song += songLines({"32.7,8,9"});
  session.record();

  expectTones(session.audio.tones(), tones);
  expectContiguous(session.audio.tones());
  EXPECT_EQ(session.songText(), song);
}

TEST(KeyboardNotes, InAuditionANoteTakesTheCurrentLengthAndLightsItsKey) {
  InstrumentSession session;
  session.pressAt(0.1, "4");
  session.backend.playNoteAt(ticksToNanos(0.2), 71);  // B at octave 3
  EXPECT_THROW(session.record(), ScriptEnded);
  alreadyReported(closeSong());
  expectTones(session.audio.tones(), {{496, 4.5}, {0, 1.125}});
  EXPECT_EQ(session.songText(), songLines({"62,8,4.5"}));
  // B's name lit in 14 on 6, the octave field still at 3.
  EXPECT_EQ(session.console.screen().at(18, nameColumn(PianoKey::B)).foreground, 14);
  EXPECT_EQ(session.console.screen().at(18, nameColumn(PianoKey::C)).foreground, 12);
  EXPECT_EQ(session.console.screen().at(15, 25).code, '3');
}

// S at tick 1 enters sustain mode; the first input at +0.5 is read by step
// 3 and one at +3.5 by step 6, +6.5 by step 9 (see the sustain mode tests).
TEST(KeyboardNotes, InSustainModeANoteIsHeldAtItsOwnOctaveUntilTheNextKeyOrNote) {
  struct Case {
    const char* what;
    int midiNote;
    const char* next;  // the key read by step 6, or nullptr for the second note
    int nextNote;
    std::string song;
    std::vector<ExpectedTone> tones;
  };
  const Case cases[] = {
      {"a note, then a key at the mode's octave", 84, "F", 0,
       songLines({"0,8,1"}, 3) + songLines({"32.7,32,1"}, 3) + songLines({"32.7,8,1"}, 3),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{1046, 1}}, 3) + repeatedTones({{262, 1}}, 3)},
      {"the upper C note holds as the ' key does", 96, nullptr, 36,
       songLines({"0,8,1"}, 3) + songLines({"65.425,32,1"}, 3) + songLines({"32.7,2,1"}, 3),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{2094, 1}}, 3) + repeatedTones({{65, 1}}, 3)},
      {"A stops a note; the silence has the mode's new factor", 48, "A", 0,
       songLines({"0,8,1"}, 3) + songLines({"32.7,4,1"}, 3) + songLines({"0,16,1"}, 3),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{131, 1}}, 3) + repeatedTones({{0, 1}}, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentSession session;
    session.pressAt(1, "S");
    session.backend.playNoteAt(ticksToNanos(1.5), c.midiNote);
    if (c.next)
      session.pressAt(4.5, c.next);
    else
      session.backend.playNoteAt(ticksToNanos(4.5), c.nextNote);
    session.pressAt(7.5, "S");
    session.pressAt(9, "Q");
    session.record();
    EXPECT_EQ(session.songText(), c.song);
    expectTones(session.audio.tones(), c.tones);
  }
}

}  // namespace
}  // namespace tunedeck
