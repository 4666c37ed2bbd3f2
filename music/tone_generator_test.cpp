/*
 * Drives a ToneGenerator on the virtual clock of a TestBackend and compares exact times: when a
 * call returns, when a piece is handed to the output, and where it starts and ends. The generator
 * waits through the Console, which runs on the same backend, so minutes of song need no real
 * waiting. Pieces land in a recording log that the tests read back, and refusals reach an error
 * hook that notes kind and time. A table covers Foreground calls; separate tests cover joining,
 * the full background queue, stopping, music strings and an output with a lead.
 */
#include "music/tone_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/testing/error_hook_scope.h"
#include "console/testing/test_backend.h"
#include "music/testing/recording_audio_output.h"

namespace tunedeck {
namespace {

// The background queue holds 32 entries, the sounding one included.
constexpr std::size_t kQueueRoom = 32;

using std::chrono::milliseconds;

// Nanoseconds in one 1/22-tick length unit: 1e9 / 400.4, about 2,497,502.5. It stays a double so
// that expected sums are formed independently of the integer arithmetic in lengthUnitsToNanos.
constexpr double kNanosPerUnit = 1e9 / (18.2 * 22);

// Rounds to the nearest nanosecond as lengthUnitsToNanos does, so whole ticks compare exactly: one
// tick is 54,945,055 ns either way.
Nanos atTicks(double ticks) { return Nanos(std::llround(ticks * 1e9 / 18.2)); }

// The inverse of atTicks up to its rounding, so results are compared with a tolerance, not for
// equality.
double inTicks(Nanos time) { return static_cast<double>(time.count()) * 18.2 / 1e9; }

// Records when each entry was handed over as well as the entry itself.
class TimedAudioOutput : public AudioOutput {
 public:
  explicit TimedAudioOutput(TestBackend& backend, Nanos lead = Nanos(0)) : log(lead), backend_(backend) {}
  Nanos lead() const override { return log.lead(); }
  void schedule(const ScheduledTone& tone) override {
    // Entry i here belongs to entry i of the log only while nothing has been stopped: stopAt is
    // passed to the log alone, and these times are never cut back.
    scheduledAt.push_back(backend_.now());
    log.schedule(tone);
  }
  void stopAt(Nanos time) override { log.stopAt(time); }
  void useFor(ToneUse use) override { log.useFor(use); }

  RecordingAudioOutput log;
  std::vector<Nanos> scheduledAt;

 private:
  TestBackend& backend_;
};

// Member order matters: the console and the output are built on the backend, and the generator on
// both. The hook scope comes last, so it is destroyed before the error lists and the backend its
// callback uses.
class ToneGeneratorTest : public ::testing::Test {
 protected:
  const std::vector<ScheduledTone>& heard() const { return audio.log.tones(); }

  TestBackend backend;
  Console console{backend};
  TimedAudioOutput audio{backend};
  ToneGenerator tones{console, audio};
  std::vector<ErrorKind> errors;
  std::vector<Nanos> errorTimes;
  // Answering Continue lets a refused call return Outcome::Skipped to the test instead of ending
  // the program. The time is taken inside the hook because it shows whether the refusal came
  // before or after a wait.
  const testing::ErrorHookScope hooks{[this](ErrorKind kind) {
    errors.push_back(kind);
    errorTimes.push_back(backend.now());
    return Resolution::Continue;
  }};
};

// One call of sound and what it must do.
struct Step {
  double waitTicks;  // the program's own work before the call
  int frequency;
  double durationTicks;
  // Counted from the start of the case, not from the call: a call that returns at once repeats the
  // time at which it was made.
  double returnsAtTicks;
  Outcome outcome = Outcome::Done;
};

// One piece expected in the log at the end of the case, after any stop has shortened or dropped
// pieces. Its times also count from the start of the case.
struct Heard {
  int frequency;
  double startTicks;
  double endTicks;
};

struct SoundCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores only, as GoogleTest demands.
  const char* name;
  std::vector<Step> steps;
  std::vector<Heard> heard;
};

// NaN fails the comparison ticks >= 0, so sound refuses it like a negative duration.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What sound returns for a refused value once the fixture's hook has answered Continue.
constexpr Outcome kFails = Outcome::Skipped;

// clang-format off
const SoundCase kSoundCases[] = {
  {"LongToneThenQuarterSecondSilence",
   {{0, 440, 18, 0}, {0, 0, 4.5, 18}},
   {{440, 0, 18}, {0, 18, 22.5}}},
  {"SilenceDelaysTheNextCallOnly",
   {{0, 0, 0.6, 0}, {0, 440, 1, 13.0 / 22}},
   {{0, 0, 13.0 / 22}, {440, 13.0 / 22, 13.0 / 22 + 1}}},
  {"LengthRoundingToNothingPlaysNothingAndWaitsForNothing",
   {{0, 440, 2, 0}, {0, 440, 0.01, 0}, {0, 20, 0.01, 0}},
   {{440, 0, 2}}},
  {"LowestToneIs37AndSilenceIsFrequencyZero",
   {{0, 36, 1, 0, kFails}, {0, 37, 1, 0}, {0, 0, 1, 1}, {0, 440, 1, 2}},
   {{37, 0, 1}, {0, 1, 2}, {440, 2, 3}}},
  {"HighestToneIs32767",
   {{0, 32767, 1, 0}, {0, 32768, 1, 1, kFails}},
   {{32767, 0, 1}}},
  {"RefusedFrequencyIsNoticedAfterTheWaitAndStopsNothing",
   {{0, 440, 2, 0}, {0, 1, 1, 2, kFails}, {0, -5, 1, 2, kFails}, {0, 440, 1, 2}},
   {{440, 0, 2}, {440, 2, 3}}},
  {"RefusedDurationIsNoticedBeforeTheWait",
   {{0, 440, 2, 0}, {0, 20, -1, 0, kFails}, {0, 440, 65535.5, 0, kFails}, {0, 440, kNaN, 0, kFails}},
   {{440, 0, 2}}},
  {"LongestDurationPlays",
   {{0, 440, 65535.4, 0}},
   {{440, 0, 1441779.0 / 22}}},
  {"DurationZeroStopsTheSoundingToneWhateverItsFrequency",
   {{0, 440, 100, 0}, {5, 20, 0, 5}, {0, 440, 1, 5}},
   {{440, 0, 5}, {440, 5, 6}}},
  {"DurationZeroStopsAPendingSilenceToo",
   {{0, 440, 1, 0}, {0, 0, 10, 1}, {2, 1000, 0, 3}, {0, 523, 1, 3}},
   {{440, 0, 1}, {0, 1, 3}, {523, 3, 4}}},
  {"ToneAfterALongPauseStartsWhenCalled",
   {{0, 440, 1, 0}, {5, 523, 1, 5}, {0, 587, 1, 6}},
   {{440, 0, 1}, {523, 5, 6}, {587, 6, 7}}},
};
// clang-format on

class SoundCaseTest : public ToneGeneratorTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundCaseTest, ReturnsAndSoundsOnTime) {
  const SoundCase& c = GetParam();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    // Time spent between calls counts against the sounding tone. With a 1-tick tone and a wait of
    // 5, the next call finds the timeline ended at 1 and starts its tone at 5.
    backend.advance(atTicks(step.waitTicks));
    const std::size_t errorsBefore = errors.size();
    EXPECT_EQ(tones.sound(step.frequency, step.durationTicks), step.outcome) << "call " << i;
    // A millionth of a tick is about 55 ns: wide enough for the nanosecond rounding, far below one
    // length unit of about 2.5 ms.
    EXPECT_NEAR(inTicks(console.now()), step.returnsAtTicks, 1e-6) << "call " << i;
    const std::size_t raised = step.outcome == Outcome::Done ? 0 : 1;
    // Must be an ASSERT: errors.back() below needs a non-empty list.
    ASSERT_EQ(errors.size() - errorsBefore, raised) << "call " << i;
    if (raised) {
      EXPECT_EQ(errors.back(), ErrorKind::IllegalFunctionCall);
    }
  }
  // Checked only after the last call, since a later stop may still change earlier pieces. The
  // ASSERT also keeps the indexing below in range.
  ASSERT_EQ(heard().size(), c.heard.size());
  for (std::size_t i = 0; i < c.heard.size(); ++i) {
    EXPECT_EQ(heard()[i].frequency, c.heard[i].frequency) << "tone " << i;
    EXPECT_NEAR(inTicks(heard()[i].start), c.heard[i].startTicks, 1e-6) << "tone " << i;
    EXPECT_NEAR(inTicks(heard()[i].end), c.heard[i].endTicks, 1e-6) << "tone " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundCaseTest, ::testing::ValuesIn(kSoundCases),
                         [](const ::testing::TestParamInfo<SoundCase>& caseInfo) {
                           return std::string(caseInfo.param.name);
                         });

TEST_F(ToneGeneratorTest, WithoutARecoveryARefusedToneEndsTheProgram) {
  // An empty handler takes the place of the fixture's hook, so nothing answers Continue.
  // EXPECT_EXIT runs the call in a child process and looks for the message on its standard error.
  const testing::ErrorHookScope noRecovery{ErrorHandler{}};
  EXPECT_EXIT(alreadyReported(tones.sound(36, 1)), ::testing::ExitedWithCode(1), "Illegal function call");
}

// The pieces of a long song join end to end: its end is the sum of the
// lengths in whole units, however many pieces there are.
TEST_F(ToneGeneratorTest, TenMinuteSongEndsOnTheSumOfItsLengths) {
  // These round to 22, 99, 13, 51, 396, 17 and 7 units, 605 a round or about 1.51 s, so ten
  // minutes take some 2,800 calls. Seven lengths against two alternating frequencies means that
  // each length serves both as a tone and as a silence.
  const double lengths[] = {1, 4.5, 0.6, 2.3, 18, 0.75, 1.0 / 3};
  double expectedNanos = 0;
  std::size_t calls = 0;
  while (expectedNanos < 600e9) {
    const double ticks = lengths[calls % std::size(lengths)];
    ASSERT_EQ(tones.sound(calls % 2 ? 0 : 440, ticks), Outcome::Done);
    // Rounds to whole units first, as sound does; summing the raw ticks would drift away from the
    // generator, for instance by 0.2 units at every 0.6.
    expectedNanos += static_cast<double>(std::llround(ticks * 22)) * kNanosPerUnit;
    ++calls;
  }
  // The last sound returned when its own piece started, so the clock reaches the song's end only
  // through this wait.
  tones.waitUntilSilent();
  ASSERT_EQ(heard().size(), calls);
  for (std::size_t i = 1; i < calls; ++i) ASSERT_EQ(heard()[i].start, heard()[i - 1].end) << "tone " << i;
  // One millisecond is less than half a unit, so a single unit lost or gained over the whole song
  // would show.
  EXPECT_NEAR(static_cast<double>(tones.timelineEnd().count()), expectedNanos, 1e6);
  EXPECT_NEAR(static_cast<double>(console.now().count()), expectedNanos, 1e6);
}

// How long after the end of the earlier tone the next call comes, and whether it still joins.
struct JoinCase {
  Nanos late;
  bool joins;
};

// A tone queued while the one before still sounds starts at its end; later,
// it starts when it is queued.
TEST_F(ToneGeneratorTest, LateToneJoinsOnlyWhileTheOneBeforeSounds) {
  // The end itself still counts as sounding, because queue compares with <=; one nanosecond later
  // a new run begins.
  const JoinCase cases[] = {
      {Nanos(0), true},
      {Nanos(1), false},
      {milliseconds(4), false},
      {milliseconds(30), false},
  };
  for (const JoinCase& c : cases) {
    alreadyReported(tones.sound(440, 1));
    const Nanos previousEnd = tones.timelineEnd();
    // sound returned as its tone began, so the clock must still be brought to that tone's end.
    console.waitUntil(previousEnd, WakeOn::Deadline);
    backend.advance(c.late);
    alreadyReported(tones.sound(523, 1));
    const ScheduledTone& last = heard().back();
    EXPECT_EQ(last.start, c.joins ? previousEnd : previousEnd + c.late) << c.late.count();
    // Start and end are each rounded to a nanosecond, so their difference may be off by one.
    EXPECT_NEAR(static_cast<double>((last.end - last.start).count()), 22 * kNanosPerUnit, 1) << c.late.count();
    tones.waitUntilSilent();
    // Leaves a gap after the last tone, so the next case starts a run of its own.
    backend.advance(milliseconds(100));
  }
}

TEST_F(ToneGeneratorTest, KeysTypedDuringAToneWaitStayQueued) {
  backend.pressKeyAt(atTicks(0.5), "a");
  alreadyReported(tones.sound(440, 1));
  alreadyReported(tones.sound(523, 1));
  // The second call waits for the first tone to end at tick 1. The key at 0.5 neither cuts that
  // wait short nor is consumed by it.
  EXPECT_NEAR(inTicks(console.now()), 1, 1e-6);
  EXPECT_EQ(console.pollKey(), "a");
}

TEST_F(ToneGeneratorTest, BackgroundModeQueuesWithoutWaitingUntilTheQueueIsFull) {
  tones.playMusic("MB");
  ASSERT_EQ(tones.musicMode(), MusicMode::Background);
  // Eight calls more than fit: call 32 returns at tick 1, when the first tone ends, and call 39 at
  // tick 8.
  constexpr std::size_t kCalls = kQueueRoom + 8;
  std::vector<Nanos> returnedAt;
  for (std::size_t i = 0; i < kCalls; ++i) {
    alreadyReported(tones.sound(i % 2 ? 0 : 440, 1));
    returnedAt.push_back(console.now());
  }
  ASSERT_EQ(heard().size(), kCalls);
  for (std::size_t i = 0; i < kCalls; ++i) {
    // The queue holds 32 entries, the sounding one included: each call past
    // them returns when the oldest has ended.
    const double expected = i < kQueueRoom ? 0.0 : static_cast<double>(i - kQueueRoom + 1);
    EXPECT_NEAR(inTicks(returnedAt[i]), expected, 1e-6) << "call " << i;
    EXPECT_NEAR(inTicks(heard()[i].start), static_cast<double>(i), 1e-6) << "tone " << i;
  }
  EXPECT_EQ(tones.musicMode(), MusicMode::Background);
}

TEST_F(ToneGeneratorTest, BackgroundModeRefusesAFrequencyWithoutWaiting) {
  tones.playMusic("mb");
  alreadyReported(tones.sound(440, 10));
  EXPECT_EQ(tones.sound(20, 1), Outcome::Skipped);
  ASSERT_EQ(errorTimes.size(), 1u);
  // In Background mode the frequency is checked before anything is queued or waited for, so the
  // refusal comes at time 0 with ten ticks still to sound.
  EXPECT_EQ(errorTimes[0], Nanos(0));
  EXPECT_EQ(heard().size(), 1u);
}

TEST_F(ToneGeneratorTest, StopDropsTheBackgroundQueue) {
  tones.playMusic("MB");
  for (int i = 0; i < 10; ++i) alreadyReported(tones.sound(440 + i, 1));
  backend.advance(atTicks(1.5));
  alreadyReported(tones.sound(440, 0));
  // Of ten one-tick tones, the first is complete, the second is cut at 1.5 and the other eight are
  // gone.
  ASSERT_EQ(heard().size(), 2u);
  EXPECT_EQ(heard()[1].end, atTicks(1.5));
  alreadyReported(tones.sound(880, 1));
  EXPECT_EQ(console.now(), atTicks(1.5));
  // The stop also moves the end of the timeline back to now; otherwise this tone would start at
  // tick 10.
  EXPECT_EQ(heard().back().start, atTicks(1.5));
}

// The start-up tune: each note sounds 7/8 of its length, then the rest is silent.
TEST_F(ToneGeneratorTest, StartupTunePlaysItsTwelveNotesAndPausesThenReturns) {
  struct Note {
    int frequency;  // 0: a pause
    std::int64_t totalUnits;
    std::int64_t soundingUnits;
  };
  // At tempo 175 a whole note is 96096 / 175 = 549.12 units.
  // clang-format off
  const Note expected[] = {
    {262, 275, 240}, {330, 137, 120}, {392, 137, 120}, {440, 183, 160}, {330, 69, 60}, {440, 275, 240},
    {0, 34, 34},
    {523, 275, 240}, {587, 137, 120}, {392, 137, 120}, {523, 549, 480},
    {0, 137, 137},
  };
  // clang-format on
  backend.setNow(milliseconds(1000));
  // The whole string is read before anything is queued, so the closing mf decides: playMusic waits
  // for the end despite the mb. The 22 entries fit the queue without waiting for room.
  tones.playMusic("mb T175 O2 C2 E4 G4 A3 E8 A2 P16 O3 C2 D4 O2 G4 O3 C1 P4 mf");

  std::vector<ScheduledTone> rebuilt;
  std::int64_t units = 0;
  // Converts the running total of units from the start of the run, as the generator does. Adding
  // up separately rounded lengths could miss the exact equality below by a nanosecond.
  const auto at = [](std::int64_t u) { return milliseconds(1000) + lengthUnitsToNanos(u); };
  for (const Note& note : expected) {
    rebuilt.push_back({note.frequency, at(units), at(units + note.soundingUnits)});
    // A pause has equal totals and so gets no silence of its own after it.
    if (note.totalUnits > note.soundingUnits) {
      rebuilt.push_back({0, at(units + note.soundingUnits), at(units + note.totalUnits)});
    }
    units += note.totalUnits;
  }
  EXPECT_EQ(heard(), rebuilt);
  EXPECT_EQ(units, 2345);
  EXPECT_NEAR(static_cast<double>((console.now() - milliseconds(1000)).count()) / 1e9, 5.857, 0.001);
  EXPECT_EQ(tones.musicMode(), MusicMode::Foreground);
}

TEST_F(ToneGeneratorTest, ForegroundMusicWaitsForRoomAndThenForItsEnd) {
  std::string text = "T255 L64";
  for (int i = 0; i < 40; ++i) text += " C";
  tones.playMusic(text);
  // 40 notes of 6 units: 5 sounding, 1 silent.
  ASSERT_EQ(heard().size(), 80u);
  for (std::size_t i = 0; i < heard().size(); ++i) {
    // Counts the earlier entries still unfinished when entry i was handed over. It must stay below
    // 32 so that entry i itself still fits.
    const auto stillQueued = std::count_if(heard().begin(), heard().begin() + static_cast<std::ptrdiff_t>(i),
                                           [&](const ScheduledTone& t) { return t.end > audio.scheduledAt[i]; });
    EXPECT_LT(static_cast<std::size_t>(stillQueued), kQueueRoom) << "entry " << i;
    if (i > 0) {
      EXPECT_EQ(heard()[i].start, heard()[i - 1].end) << "entry " << i;
    }
  }
  EXPECT_EQ(audio.scheduledAt[kQueueRoom - 1], Nanos(0));
  // The 33rd entry has to wait until the first, 5 units long, has ended.
  EXPECT_GT(audio.scheduledAt[kQueueRoom], Nanos(0));
  EXPECT_EQ(console.now(), lengthUnitsToNanos(240));
}

TEST_F(ToneGeneratorTest, BackgroundMusicReturnsAtOnceAndTheModeStays) {
  tones.playMusic("MB T120 C D E");
  EXPECT_EQ(console.now(), Nanos(0));
  EXPECT_EQ(heard().size(), 6u);
  // A later sound in Background mode is queued behind the string.
  alreadyReported(tones.sound(880, 1));
  EXPECT_EQ(console.now(), Nanos(0));
  // Three quarter notes of 175 + 25 units make 600; the added tick brings the end to 622.
  EXPECT_EQ(heard().back().start, lengthUnitsToNanos(600));
  // No note is queued, but the string leaves the mode at Foreground, so the call waits for
  // everything queued earlier.
  tones.playMusic("MF");
  EXPECT_EQ(console.now(), lengthUnitsToNanos(622));
}

// An output that wants its tones ahead, as a sound device does: a
// Foreground sound hands its tone over that lead before the earlier tones
// end (at once when they end sooner), yet returns only when they have
// ended, so the caller looks at the keyboard while its own tone sounds; the
// tones join end to end, and duration 0 still stops everything at once,
// the tone already handed over for later included.
TEST(ToneGeneratorLead, SoundHandsItsToneOverTheLeadEarlyAndReturnsWhenTheEarlierOnesEnd) {
  TestBackend backend;
  Console console(backend);
  TimedAudioOutput audio(backend, milliseconds(50));
  ToneGenerator tones(console, audio);
  const auto units = [](std::int64_t u) { return lengthUnitsToNanos(u); };

  // handedAt is when the output receives the tone, returnsAt when the caller gets control back;
  // both are absolute times.
  struct Call {
    int frequency;
    double ticks;
    Nanos handedAt;
    Nanos returnsAt;
  };
  // clang-format off
  const Call calls[] = {
      {440, 2,   Nanos(0),                      Nanos(0)},
      {523, 1,   units(44) - milliseconds(50),  units(44)},
      {0,   0.5, units(66) - milliseconds(50),  units(66)},
      {659, 0.5, units(66),                     units(77)},  // the silence before it (27.5 ms) is shorter than the lead
      {784, 1,   units(77),                     units(88)},
  };
  // clang-format on
  for (const Call& call : calls) {
    alreadyReported(tones.sound(call.frequency, call.ticks));
    // For the 523 Hz tone, the earlier one ends at 44 units, 109.9 ms, so the handover falls at
    // 59.9 ms and the return at 109.9 ms.
    EXPECT_EQ(audio.scheduledAt.back(), call.handedAt) << call.frequency;
    EXPECT_EQ(console.now(), call.returnsAt) << call.frequency;
  }
  const std::vector<ScheduledTone> joined{{440, Nanos(0), units(44)},
                                          {523, units(44), units(66)},
                                          {0, units(66), units(77)},
                                          {659, units(77), units(88)},
                                          {784, units(88), units(110)}};
  EXPECT_EQ(audio.log.tones(), joined);

  // A key seen as the 784 Hz tone starts: the stop cuts it, though it was handed over.
  const Nanos stoppedAt = console.now();
  alreadyReported(tones.sound(0, 0));
  EXPECT_EQ(console.now(), stoppedAt);
  // The 784 Hz tone is stopped at the very moment it starts, so nothing of it remains and the log
  // ends with the 659 Hz tone.
  ASSERT_EQ(audio.log.tones().size(), 4u);
  EXPECT_EQ(audio.log.tones().back().end, stoppedAt);
  alreadyReported(tones.sound(880, 1));
  EXPECT_EQ(audio.log.tones().back().start, stoppedAt);
  tones.waitUntilSilent();
  EXPECT_EQ(console.now(), stoppedAt + units(22));
}

// A refused frequency is raised when the earlier tones have ended, as
// without a lead, and nothing is handed over.
TEST(ToneGeneratorLead, RefusedFrequencyIsRaisedAtTheEndOfTheEarlierTones) {
  TestBackend backend;
  Console console(backend);
  TimedAudioOutput audio(backend, milliseconds(50));
  ToneGenerator tones(console, audio);
  std::vector<Nanos> raisedAt;
  const testing::ErrorHookScope hooks([&](ErrorKind) {
    raisedAt.push_back(backend.now());
    return Resolution::Continue;
  });
  alreadyReported(tones.sound(440, 2));
  EXPECT_EQ(tones.sound(20, 1), Outcome::Skipped);
  // The lead would allow a handover at 59.9 ms, but the error waits for the full 44 units.
  EXPECT_EQ(raisedAt, std::vector<Nanos>{lengthUnitsToNanos(44)});
  EXPECT_EQ(audio.log.tones().size(), 1u);
}

TEST(LengthUnits, ConvertWithoutDrift) {
  EXPECT_EQ(lengthUnitsToNanos(0), Nanos(0));
  EXPECT_EQ(lengthUnitsToNanos(22), Nanos(54945055));  // one tick: 54945054.9 ns
  EXPECT_EQ(lengthUnitsToNanos(4004), Nanos(10'000'000'000));
  // A thousand hours: multiplying all 1,441,440,000 units by ten billion at once would exceed 64
  // bits, so this passes only because whole ten-second spans are split off first.
  EXPECT_EQ(lengthUnitsToNanos(400400LL * 3600), Nanos(3600LL * 1000 * 1'000'000'000));
}

}  // namespace
}  // namespace tunedeck
