#include "instrument/sustain_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sound/render/tone_renderer.h"
#include "instrument/testing/instrument_checks.h"

namespace tunedeck {
namespace {

// Timing used below. S is pressed at tick 1, the entry E. Each step polls
// the keyboard, then sounds its ticks; a sound call returns when its tick
// starts, so with one-tick steps the k-th step (k >= 2) polls at E + k - 2,
// and a key is read by the first step that polls after it arrives. The ticks
// of that step still play the old sound.
constexpr double kEntry = 1;

struct Key {
  double afterEntry;
  std::string key;
};

void script(InstrumentSession& session, const std::vector<std::string>& beforeEntry, const std::vector<Key>& keys) {
  double t = 0;
  for (const std::string& key : beforeEntry) session.pressAt(t += 0.2, key);
  session.pressAt(kEntry, "S");
  for (const Key& k : keys) session.pressAt(kEntry + k.afterEntry, k.key);
}

// F at E+0.5 is read by step 3; a key at E+3.5 by step 6.
TEST(SustainMode, SilenceUntilTheNoteThenOneRecordPerTickHeld) {
  InstrumentSession session;
  // S at E+10.5 is read by step 13: steps 4-13 hold the note.
  script(session, {}, {{0.5, "F"}, {10.5, "S"}, {12, "Q"}});
  session.record();
  EXPECT_EQ(session.songText(), songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 10));
  expectTones(session.audio.tones(), repeatedTones({{0, 1}}, 3) + repeatedTones({{262, 1}}, 10));
  expectContiguous(session.audio.tones());
  EXPECT_EQ(session.audio.tones().front().start, ticksToNanos(kEntry));
}

TEST(SustainMode, TremoloAndVibratoTicksJoinWithoutGaps) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string song;
    std::vector<ExpectedTone> tones;
  };
  // The effect key at E+3.5 is read by step 6; from step 7, polling at E+5,
  // each step takes a whole cycle, so S half a tick before the fourth poll
  // after that is read by step 10: four cycles.
  const Case cases[] = {
      {"tremolo",
       {{0.5, "F"}, {3.5, "W"}, {10.5, "S"}, {12, "Q"}},
       songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 3) + songLines({"0,8,1", "32.7,8,1"}, 4),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{262, 1}}, 3) + repeatedTones({{0, 1}, {262, 1}}, 4)},
      {"vibrato: half the factor higher, written as the base x 1.015",
       {{0.5, "F"}, {3.5, "X"}, {10.5, "S"}, {12, "Q"}},
       songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 3) + songLines({"33.1905,8,1", "32.7,8,1"}, 4),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{262, 1}}, 3) + repeatedTones({{266, 1}, {262, 1}}, 4)},
      {"vibrato on A sharp, raised in single precision",
       {{0.5, "P"}, {3.5, "X"}, {10.5, "S"}, {12, "Q"}},
       songLines({"0,8,1"}, 3) + songLines({"58.275,8,1"}, 3) + songLines({"59.14912,8,1", "58.275,8,1"}, 4),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{466, 1}}, 3) + repeatedTones({{470, 1}, {466, 1}}, 4)},
      // X at E+4.5 is read by step 7 (tremolo only); step 8 on polls every
      // three ticks from E+7, so S at E+15.5 is read by step 11.
      {"both: silent, raised, normal",
       {{0.5, "F"}, {3.5, "W"}, {4.5, "X"}, {15.5, "S"}, {17, "Q"}},
       songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 3) + songLines({"0,8,1", "32.7,8,1"}) +
           songLines({"0,8,1", "33.1905,8,1", "32.7,8,1"}, 4),
       repeatedTones({{0, 1}}, 3) + repeatedTones({{262, 1}}, 3) + repeatedTones({{0, 1}, {262, 1}}, 1) +
           repeatedTones({{0, 1}, {266, 1}, {262, 1}}, 4)},
      // Vibrato switched on in silence adds no raised ticks; F at E+3.5 is
      // read by step 6, S at E+10.5 by step 10 as above.
      {"vibrato waits for a held note",
       {{0.5, "X"}, {3.5, "F"}, {10.5, "S"}, {12, "Q"}},
       songLines({"0,8,1"}, 6) + songLines({"33.1905,8,1", "32.7,8,1"}, 4),
       repeatedTones({{0, 1}}, 6) + repeatedTones({{266, 1}, {262, 1}}, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentSession session;
    script(session, {}, c.keys);
    session.record();
    EXPECT_EQ(session.songText(), c.song);
    expectTones(session.audio.tones(), c.tones);
    expectContiguous(session.audio.tones());
  }
}

TEST(SustainMode, NoteKeysAndOctaves) {
  struct Case {
    std::vector<std::string> beforeEntry;
    std::string key;
    const char* silence;
    const char* held;
    int tone;
  };
  const Case cases[] = {
      {{}, "f", "0,8,1", "32.7,8,1", 262},
      {{"A"}, "'", "0,16,1", "65.425,16,1", 1047},  // 1046.8, where audition plays 1046
      {{"A", "A"}, "'", "0,32,1", "65.425,32,1", 2094},
      {{"Z", "Z"}, "I", "0,2,1", "46.25,2,1", 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    InstrumentSession session;
    // The note at E+0.5 is read by step 3, S at E+3.5 by step 6.
    script(session, c.beforeEntry, {{0.5, c.key}, {3.5, "S"}, {5, "Q"}});
    session.record();
    EXPECT_EQ(session.songText(), songLines({c.silence}, 3) + songLines({c.held}, 3));
    expectTones(session.audio.tones(), repeatedTones({{0, 1}}, 3) + repeatedTones({{c.tone, 1}}, 3));
  }
}

TEST(SustainMode, OctaveKeysStopTheNoteAndKeepTheFactorInRange) {
  struct Case {
    std::vector<std::string> beforeEntry;
    std::string octaveKey;
    const char* silence;
    const char* held;
    int tone;
  };
  const Case cases[] = {
      {{"A", "A"}, "A", "0,32,1", "32.7,32,1", 1046},
      {{"Z", "Z"}, "Z", "0,2,1", "32.7,2,1", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.octaveKey);
    InstrumentSession session;
    // The octave key at E+3.5 is read by step 6; S at E+6.5 by step 9.
    script(session, c.beforeEntry, {{0.5, "F"}, {3.5, c.octaveKey}, {6.5, "S"}, {8, "Q"}});
    session.record();
    EXPECT_EQ(session.songText(), songLines({c.silence}, 3) + songLines({c.held}, 3) + songLines({c.silence}, 3));
    expectTones(session.audio.tones(),
                repeatedTones({{0, 1}}, 3) + repeatedTones({{c.tone, 1}}, 3) + repeatedTones({{0, 1}}, 3));
  }
}

TEST(SustainMode, EscapeAndZeroLeaveTheHeldNoteSounding) {
  InstrumentSession session;
  // Esc is read by step 6 and 0 by step 7; S at E+6.5 by step 9.
  script(session, {}, {{0.5, "F"}, {3.5, "\x1B"}, {4.5, "0"}, {6.5, "S"}, {8, "Q"}});
  session.record();
  EXPECT_EQ(session.songText(), songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 6));
  expectContiguous(session.audio.tones());
}

TEST(SustainMode, PauseDropsKeysUntilASpaceAndIsNotRecorded) {
  InstrumentSession session;
  // The space at E+3.5 is read by step 6. The Q and the f typed in the
  // pause are dropped; after the space at E+20 the steps poll at E+20,
  // E+20, E+21, E+22, so S at E+21.5 is read by the fourth.
  script(session, {}, {{0.5, "F"}, {3.5, " "}, {10, "Q"}, {11, "f"}, {20, " "}, {21.5, "S"}, {23, "Q"}});
  session.record();
  EXPECT_EQ(session.songText(), songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 3) + songLines({"0,8,1"}, 4));
  const std::vector<ScheduledTone>& tones = session.audio.tones();
  expectTones(tones, repeatedTones({{0, 1}}, 3) + repeatedTones({{262, 1}}, 3) + repeatedTones({{0, 1}}, 4));
  // Nothing is started during the pause.
  ASSERT_EQ(tones.size(), 10U);
  EXPECT_EQ(tones[5].end, tones[0].start + 6 * ticksToNanos(1));
  EXPECT_EQ(tones[6].start, ticksToNanos(kEntry + 20));
}

TEST(SustainMode, PauseUnlightsTheKeysAndNames) {
  InstrumentSession session;
  script(session, {}, {{0.5, "F"}, {3.5, " "}});
  // The script ends while the pause waits for its space.
  EXPECT_THROW(session.audition(), ScriptEnded);
  for (int row = 8; row <= 12; ++row) EXPECT_EQ(foregroundRow(session.console, row, 30, 53), std::string(24, '3'));
  EXPECT_EQ(session.console.screen().at(18, 17).foreground, 12);
}

TEST(SustainMode, LeavingResetsTheFieldsAndADurationChosenStays) {
  InstrumentSession session;
  // 8 is read by step 3, W by 4, X by 5 and S by 6.
  script(session, {}, {{0.5, "8"}, {1.5, "W"}, {2.5, "X"}, {3.5, "S"}, {5, "F"}});
  EXPECT_THROW(session.audition(), ScriptEnded);
  const Console& console = session.console;
  EXPECT_EQ(console.screen().rowCodes(14, 35, 45), "Sustain OFF");
  EXPECT_EQ(console.screen().rowCodes(11, 10, 19), "Trem OFF  ");
  EXPECT_EQ(console.screen().rowCodes(11, 20, 28), "Vibro OFF");
  EXPECT_EQ(console.screen().rowCodes(15, 71, 78), "1/3     ");
  const std::vector<ScheduledTone>& tones = session.audio.tones();
  ASSERT_GE(tones.size(), 2U);
  expectTones(std::vector<ScheduledTone>(tones.end() - 2, tones.end()), {{262, 12}, {0, 3}});
}

TEST(SustainMode, OctaveChangesLastOnlyForTheStayAndKeyZeroSelectsNothing) {
  InstrumentSession session;
  // 8 is read by step 3, A by 4, 0 by 5 and S by 6.
  script(session, {}, {{0.5, "8"}, {1.5, "A"}, {2.5, "0"}, {3.5, "S"}, {5, "F"}, {30, "Q"}});
  session.record();
  EXPECT_EQ(session.songText(), songLines({"0,8,1"}, 4) + songLines({"0,16,1"}, 2) + songLines({"32.7,8,12"}));
}

TEST(SustainMode, ANewStayStartsSilentWithEffectsOffAndQEndsTheActivity) {
  InstrumentSession session;
  // W is read by step 6 and X by step 7 (tremolo only); step 8 polls at
  // E+7, before S, which step 9 reads at E+10. The second stay starts at
  // E+15; Q at 2.5 ticks into it is read by its step 5.
  script(session, {}, {{0.5, "F"}, {3.5, "W"}, {3.5, "X"}, {7.5, "S"}, {15, "S"}, {17.5, "Q"}});
  session.record();
  EXPECT_EQ(session.songText(), songLines({"0,8,1"}, 3) + songLines({"32.7,8,1"}, 3) +
                                    songLines({"0,8,1", "32.7,8,1"}) +
                                    songLines({"0,8,1", "33.1905,8,1", "32.7,8,1"}, 2) + songLines({"0,8,1"}, 5));
  // Q clears the screen and draws the furniture.
  EXPECT_EQ(session.console.screen().at(1, 27).code, 0xF9);
  EXPECT_EQ(session.console.screen().at(14, 35).code, 0xB2);
}

// The longest run of samples at which the wave is (nearly) silent. A square
// wave passes through zero within a sample or two at each edge.
std::size_t longestQuietRun(const std::vector<float>& samples) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const float sample : samples) {
    run = std::abs(sample) < kToneLevel / 4 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The held note rendered as audio: from its first tick to its last, the
// one-tick tones join into one wave without a quiet gap.
TEST(SustainMode, HeldNoteRendersWithoutGapsBetweenTicks) {
  constexpr int kRate = 48000;
  // A wave edge is quiet for at most this many samples; a gap is longer.
  constexpr std::size_t kLongestEdge = 2;
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"plain", {{0.5, "L"}, {20.5, "S"}, {22, "Q"}}},
      {"vibrato", {{0.5, "L"}, {1.5, "X"}, {20.5, "S"}, {22, "Q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstrumentSession session;
    script(session, {}, c.keys);
    session.audition();
    std::vector<ScheduledTone> held;
    for (const ScheduledTone& tone : session.audio.tones()) {
      if (tone.frequency != 0) held.push_back(tone);
    }
    ASSERT_GE(held.size(), 15U);
    expectContiguous(held);
    const Nanos from = held.front().start;
    const auto count = static_cast<std::size_t>((held.back().end - from).count() * kRate / 1'000'000'000);
    const std::vector<float> samples = renderTimeline(held, from, count, kRate);
    EXPECT_LE(longestQuietRun(samples), kLongestEdge);

    // The same ticks with a hole of 0.1 ms after the fifth are caught.
    std::vector<ScheduledTone> holed = held;
    for (std::size_t i = 5; i < holed.size(); ++i) {
      holed[i].start += std::chrono::microseconds(100);
      holed[i].end += std::chrono::microseconds(100);
    }
    EXPECT_GT(longestQuietRun(renderTimeline(holed, from, count, kRate)), kLongestEdge);
  }
}

}  // namespace
}  // namespace tunedeck
