// Sound as a user hears it through a real audio server: tunedeck plays to a
// private PulseAudio's or PipeWire's null sink and the sink's monitor is
// captured. Joined
// tones are heard without a gap and on time, quiet and with every core
// busy; the start-up tune's notes are heard at their pitches and lengths.
// The server keeps 20 ms queued for the program: with only the one small
// buffer SDL asks for, a loaded machine makes even a minimal SDL program
// skip (the benchmark shows both), and these tests are about the program's
// own timing. The measures themselves are checked first on a wave made here.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::seconds;

// A square wave of `frequency` at level 0.2 for the seconds, or silence for frequency 0.
void appendWave(std::vector<float>& samples, double frequency, double secondsLong) {
  const auto count = static_cast<std::size_t>(std::lround(secondsLong * kCaptureRate));
  for (std::size_t i = 0; i < count; ++i) {
    const double cycles = frequency * static_cast<double>(i) / kCaptureRate;
    samples.push_back(frequency == 0 ? 0.0f : (cycles - std::floor(cycles) < 0.5 ? 0.2f : -0.2f));
  }
}

TEST(CapturedSoundMeasures, FindPartsGapsAndPitches) {
  std::vector<float> samples;
  appendWave(samples, 0, 0.1);
  appendWave(samples, 440, 0.5);
  appendWave(samples, 0, 0.004);  // a gap of 1.76 periods: inside the part, a gap
  appendWave(samples, 440, 0.5);
  appendWave(samples, 0, 0.05);  // a silence between notes
  appendWave(samples, 523, 0.25);
  appendWave(samples, 0, 0.1);

  const std::vector<SampleRange> parts = soundingParts(samples, kCaptureRate / 100);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NEAR(parts[0].seconds(kCaptureRate), 1.004, 0.0005);
  EXPECT_NEAR(parts[1].seconds(kCaptureRate), 0.25, 0.0005);
  EXPECT_NEAR(pitchOf(samples, parts[1], kCaptureRate), 523, 0.05);

  const std::vector<SampleRange> gaps = silentGaps(samples, parts[0], static_cast<std::size_t>(1.5 * 48000 / 440));
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_NEAR(static_cast<double>(gaps[0].length()), 0.004 * 48000, 110);  // within a period
  // A silence shorter than 1.5 periods is no gap.
  EXPECT_TRUE(silentGaps(samples, parts[0], static_cast<std::size_t>(2.0 * 48000 / 440)).empty());

  const Spread spread = spreadOf({5, 1, 4, 2, 3, 6, 7, 8, 9, 10, 11});
  EXPECT_DOUBLE_EQ(spread.median, 6);
  EXPECT_DOUBLE_EQ(spread.p90, 10);
}

enum class Load { Quiet, EveryCoreBusy };

struct TrainCase {
  const char* name;
  ServerKind server;
  Load load;
};

void PrintTo(const TrainCase& c, std::ostream* out) { *out << c.name; }

class RealSoundTrain : public ::testing::TestWithParam<TrainCase> {};

// 100 records of one joined tick at 440 Hz from the playback activity.
TEST_P(RealSoundTrain, JoinedTicksAreHeardWithoutAGapAndOnTime) {
  const PulseServer server(GetParam().server);
  if (!server.running()) GTEST_SKIP() << "no private " << nameOf(GetParam().server) << " server: " << server.failure();
  std::optional<BusyLoad> load;
  if (GetParam().load == Load::EveryCoreBusy) load.emplace(seconds(90));
  std::string why;
  std::string dropouts;
  const std::optional<TrainHeard> heard = cleanRun(
      server, [&] { return playTrain(server, ServerQueue::TwentyMs, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  EXPECT_EQ(heard->parts, 1u) << "the train broke into parts at silences of 10 ms or more";
  EXPECT_TRUE(heard->gaps.empty()) << heard->gaps.size() << " gaps:" << describeGaps(*heard);
  // 100 ticks are 5.4945 s.
  EXPECT_NEAR(heard->spanSeconds, 5.4945, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Loads, RealSoundTrain,
                         // PipeWire's trains are heard on the shipped settings (ShippedSong).
                         ::testing::Values(TrainCase{"PulseAudio_Quiet", ServerKind::PulseAudio, Load::Quiet},
                                           TrainCase{"PulseAudio_EveryCoreBusy", ServerKind::PulseAudio,
                                                     Load::EveryCoreBusy}),
                         [](const ::testing::TestParamInfo<TrainCase>& param) { return param.param.name; });

class RealSound : public ::testing::TestWithParam<ServerKind> {};

// Its notes at tempo 175, each sounding 7/8 of its length: a length unit is 1/400.4 s.
TEST_P(RealSound, StartupTuneIsHeardAtItsPitchesAndLengths) {
  struct Note {
    int frequency;
    int soundingUnits;
  };
  constexpr Note kNotes[] = {{262, 240}, {330, 120}, {392, 120}, {440, 160}, {330, 60},
                             {440, 240}, {523, 240}, {587, 120}, {392, 120}, {523, 480}};
  const PulseServer server(GetParam());
  if (!server.running()) GTEST_SKIP() << "no private " << nameOf(GetParam()) << " server: " << server.failure();
  std::string why;
  std::string dropouts;
  const std::optional<std::vector<NoteHeard>> heard = cleanRun(
      server, [&] { return hearStartupTune(server, ServerQueue::TwentyMs, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  ASSERT_EQ(heard->size(), std::size(kNotes));
  for (std::size_t i = 0; i < std::size(kNotes); ++i) {
    EXPECT_NEAR((*heard)[i].frequency, kNotes[i].frequency, kNotes[i].frequency * 0.001) << "note " << i;
    EXPECT_NEAR((*heard)[i].seconds, kNotes[i].soundingUnits / 400.4, 0.001) << "note " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealSound, ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire),
                         [](const ::testing::TestParamInfo<ServerKind>& param) { return nameOf(param.param); });

}  // namespace
}  // namespace tunedeck::audio_testing
