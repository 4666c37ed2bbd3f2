/*
 * Types keys into an instrument session and compares the tones, the song records and the screen
 * with what the audition loop should give. Sessions started with record() also write a song file;
 * those started with audition() are checked by tones and screen. A script without a closing Q or
 * Esc runs out inside the loop and ends in ScriptEnded, which leaves the keyboard screen up for
 * the checks.
 */
#include "instrument/audition.h"

#include <gtest/gtest.h>

#include "instrument/testing/instrument_checks.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

const std::string kEscape = "\x1B";

// All thirteen keys typed within a fraction of the first note: every note
// still plays at full length with its quarter gap, one after the other.
TEST(Audition, QuickTypingPlaysEveryNoteKeyInTurnAtFullLength) {
  // A record holds base frequency, octave factor and ticks, and the tone is the product of the
  // first two, rounded: F gives 32.7 * 8 = 261.6, heard as 262. The apostrophe is the upper C,
  // with the same base and the doubled factor 16.
  struct Case {
    char key;
    int tone;  // at octave 3
    const char* record;
  };
  const Case cases[] = {
      {'F', 262, "32.7,8,9"},   {'T', 280, "35,8,9"},    {'G', 294, "36.7,8,9"},   {'Y', 311, "38.9,8,9"},
      {'H', 330, "41.2,8,9"},   {'J', 349, "43.65,8,9"}, {'I', 370, "46.25,8,9"},  {'K', 392, "49,8,9"},
      {'O', 415, "51.925,8,9"}, {'L', 440, "55,8,9"},    {'P', 466, "58.275,8,9"}, {';', 496, "62,8,9"},
      {'\'', 523, "32.7,16,9"},
  };
  InstrumentSession session;
  std::string keys;
  std::vector<ExpectedTone> tones;
  std::string song;
  for (const Case& c : cases) {
    keys += c.key;
    tones = tones + std::vector<ExpectedTone>{{c.tone, 9}, {0, 2.25}};
    song += songLines({c.record});
  }
  session.backend.typeText(keys);
  // Q only once every note has sounded: a Q typed among them would drop those still waiting.
  session.pressAt(13 * 11.25 + 1, "Q");
  session.record();

  expectTones(session.audio.tones(), tones);
  expectContiguous(session.audio.tones());
  EXPECT_EQ(session.audio.tones().front().start, milliseconds(10));
  EXPECT_EQ(session.songText(), song);
}

TEST(Audition, OctaveKeysStopAtOneAndFiveAndTonesRoundHalfToEven) {
  // The loop starts at octave 3, factor 8. ZZ brings it to octave 1, factor 2, and a third Z
  // changes nothing, so F stays at 32.7 * 2 = 65.4, heard as 65. The upper C goes one octave
  // beyond the highest: after AA its factor is 64, while the screen still shows 5.
  struct Case {
    const char* keys;
    int tone;
    const char* record;
    char octaveShown;
  };
  const Case cases[] = {
      {"ZZF", 65, "32.7,2,9", '1'},    {"ZZZF", 65, "32.7,2,9", '1'},
      {"ZF", 131, "32.7,4,9", '2'},    {"AF", 523, "32.7,16,9", '4'},
      {"AAF", 1046, "32.7,32,9", '5'}, {"AAAF", 1046, "32.7,32,9", '5'},
      {"ZZI", 92, "46.25,2,9", '1'},    // 92.5 goes to the even 92
      {"ZZP", 117, "58.275,2,9", '1'},  // 116.55
      {"AA;", 1984, "62,32,9", '5'},   {"AA'", 2093, "32.7,64,9", '5'},
      {"aaf", 1046, "32.7,32,9", '5'},  // letters act in either case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    InstrumentSession session;
    session.backend.typeText(c.keys);
    EXPECT_THROW(session.record(), ScriptEnded);
    EXPECT_EQ(session.console.screen().at(15, 25).code, c.octaveShown);
    // The exception skipped the end of the activity, which would have closed the song, so the test
    // closes it before reading the file.
    alreadyReported(closeSong());
    expectTones(session.audio.tones(), {{c.tone, 9}, {0, 2.25}});
    EXPECT_EQ(session.songText(), songLines({c.record}));
  }
}

TEST(Audition, DurationKeysSetLengthGapAndLabel) {
  struct Case {
    char key;
    double ticks;
    const char* label;
    const char* record;
  };
  const Case cases[] = {
      {'1', 36, "Whole   ", "32.7,8,36"},        {'2', 18, "Half    ", "32.7,8,18"},
      {'3', 9, "Quarter ", "32.7,8,9"},          {'4', 4.5, "Eigth   ", "32.7,8,4.5"},
      {'5', 2.25, "1/16    ", "32.7,8,2.25"},    {'6', 1.125, "1/32    ", "32.7,8,1.125"},
      {'7', 0.5625, "1/64    ", "32.7,8,.5625"}, {'8', 27, ".Half   ", "32.7,8,27"},
      {'9', 13.5, ".Quarter", "32.7,8,13.5"},    {'0', 6.75, ".Eighth ", "32.7,8,6.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    InstrumentSession session;
    // The braces make a string of two characters, the length key and then the F that plays with
    // it.
    session.backend.typeText(std::string{c.key, 'F'});
    EXPECT_THROW(session.record(), ScriptEnded);
    // The labels are padded to eight characters, so a short one also covers the end of a longer
    // one shown before.
    EXPECT_EQ(session.console.screen().rowCodes(15, 71, 78), c.label);
    alreadyReported(closeSong());
    // The gap is a quarter of the length: key 1 gives 36 ticks and a gap of 9, key 7 gives 0.5625
    // and 0.140625.
    expectTones(session.audio.tones(), {{262, c.ticks}, {0, c.ticks * 0.25}});
    EXPECT_EQ(session.songText(), songLines({c.record}));
  }
}

TEST(Audition, RestIsSilenceWithGapAndLeavesTheLitKey) {
  InstrumentSession session;
  session.backend.typeText("F ");
  EXPECT_THROW(session.record(), ScriptEnded);
  alreadyReported(closeSong());
  // A rest is logged as a tone of frequency 0 for its full 9 ticks, followed by its own gap, so
  // three silences follow the F. The file gets one record for the rest and none for the gaps.
  expectTones(session.audio.tones(), {{262, 9}, {0, 2.25}, {0, 9}, {0, 2.25}});
  EXPECT_EQ(session.songText(), songLines({"32.7,8,9", "0,0,9"}));
  EXPECT_EQ(session.console.screen().at(8, 30).foreground, 4);
  EXPECT_EQ(session.console.screen().at(18, 17).foreground, 14);
}

TEST(Audition, ExtendedAndOtherKeysPlayNothing) {
  InstrumentSession session;
  // F1 is code 0 and scan code 59, the code of ';' (the B key).
  session.backend.typeKeys({extendedKey(scan::kF1), extendedKey(scan::kUp), "X", "W", "F", "Q"});
  session.record();
  expectTones(session.audio.tones(), {{262, 9}, {0, 2.25}});
  EXPECT_EQ(session.songText(), songLines({"32.7,8,9"}));
}

TEST(Audition, EscapeEndsTheActivityAndDrawsTheFurniture) {
  InstrumentSession session;
  session.backend.typeKeys({"F", kEscape});
  session.audition();
  // Shows that the loop read the Esc as well as the F before it returned.
  EXPECT_TRUE(session.backend.scriptDone());
  expectTones(session.audio.tones(), {{262, 9}, {0, 2.25}});
  // The frame's border is back over the quit hint and the keyboard screen.
  EXPECT_EQ(session.console.screen().at(1, 27).code, 0xF9);
  EXPECT_EQ(session.console.screen().at(8, 9).code, 0xDB);
  EXPECT_FALSE(session.console.screen().at(17, 15).code == 0xC9);
}

TEST(Audition, StartFieldsShowNormalMode) {
  InstrumentSession session;
  // With no keys typed, the first read ends the script. The fields are drawn before that read, so
  // the screen shows the start values: octave 3 and a quarter note.
  EXPECT_THROW(session.audition(), ScriptEnded);
  const Console& console = session.console;
  EXPECT_EQ(console.screen().rowCodes(14, 35, 45), "Sustain OFF");
  EXPECT_EQ(console.screen().rowCodes(11, 10, 17), "Trem OFF");
  EXPECT_EQ(console.screen().rowCodes(11, 20, 28), "Vibro OFF");
  EXPECT_EQ(console.screen().rowCodes(1, 27, 55), " Press (Q) to quit this mode ");
  EXPECT_EQ(console.screen().rowCodes(15, 16, 26), " OCTAVE: 3 ");
  EXPECT_EQ(console.screen().rowCodes(15, 60, 78), " DURATION: Quarter ");
}

}  // namespace
}  // namespace tunedeck
