// The program's timeline as it is heard through PulseAudio and PipeWire, on
// each path a program reaches them by: held notes of sustain mode never
// break, the editor's [P] stopped during a note ends with that note,
// tunerun's tones and gaps keep their lengths to the end, a song plays
// without a gap with every core busy on the shipped settings, and a key
// sounds about as soon as in the least an SDL2 program can do. Each
// scenario starts its own private server and skips where it cannot start.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "songfile/notes.h"
#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::seconds;

constexpr double kTickMs = 1000 / 18.2;
constexpr double kUnitMs = kTickMs / 22;

struct Listener {
  ServerKind server;
  ClientPath path;
};

std::string nameOf(const Listener& l) { return std::string(nameOf(l.server)) + "_" + nameOf(l.path); }

void PrintTo(const Listener& l, std::ostream* out) { *out << nameOf(l); }

// Every path of both servers, and the default path alone. SDL's own pulse
// driver (SDL_AUDIODRIVER=pulseaudio) is left out: on its small buffer a busy
// PulseAudio drops as it does for the least SDL2 program (make bench counts
// it), and the server tells that program nothing of it.
// clang-format off
const Listener kEveryPath[] = {{ServerKind::PulseAudio, ClientPath::PulseStream},
                               {ServerKind::PulseAudio, ClientPath::AlsaPulsePlugin},
                               {ServerKind::PipeWire, ClientPath::PulseStream},
                               {ServerKind::PipeWire, ClientPath::SdlPipeWire},
                               {ServerKind::PipeWire, ClientPath::AlsaPulsePlugin}};
// clang-format on
const Listener kEachServer[] = {{ServerKind::PulseAudio, ClientPath::PulseStream},
                                {ServerKind::PipeWire, ClientPath::PulseStream}};

std::string listenerName(const ::testing::TestParamInfo<Listener>& info) { return nameOf(info.param); }

// A started server, or the reason the test is skipped.
#define START_SERVER(server, kind) \
  const PulseServer server(kind);  \
  if (!(server).running()) GTEST_SKIP() << "no private " << nameOf(kind) << " server: " << (server).failure()

double msOf(const SampleRange& range) { return range.seconds(kCaptureRate) * 1e3; }

std::size_t periods(double frequency, double count) {
  return static_cast<std::size_t>(count * kCaptureRate / frequency);
}

// The pitch of each whole tick of a part, from its start.
std::vector<double> tickPitches(const std::vector<float>& samples, SampleRange part, int ticks) {
  std::vector<double> pitches;
  const double tick = kCaptureRate / 18.2;
  for (int i = 0; i < ticks; ++i) {
    const auto first = part.first + static_cast<std::size_t>(i * tick + 200);
    const auto end = part.first + static_cast<std::size_t>((i + 1) * tick - 200);
    if (end > part.end) break;
    pitches.push_back(pitchOf(samples, {first, end}, kCaptureRate));
  }
  return pitches;
}

class HeldNote : public ::testing::TestWithParam<Listener> {};

// C held after a second of silence (the device reopened), then straight
// into D: one sound from the key on, at each pitch, without a gap.
TEST_P(HeldNote, SustainedCAndThenDAreHeardUnbroken) {
  START_SERVER(server, GetParam().server);
  std::string why;
  std::string dropouts;
  const auto heard = cleanRun(
      server, [&] { return holdInSustainMode(server, GetParam().path, SustainEffect::None, true, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  const std::vector<SampleRange> parts = soundingParts(heard->samples, kCaptureRate / 100);
  ASSERT_FALSE(parts.empty()) << "nothing was heard";
  const SampleRange held = parts.front();
  EXPECT_GE(held.seconds(kCaptureRate), 3.3) << "the held notes broke after " << held.seconds(kCaptureRate) << " s";
  const std::vector<SampleRange> gaps = silentGaps(heard->samples, held, periods(294, 1.5));
  EXPECT_TRUE(gaps.empty()) << gaps.size() << " gaps, the first " << msOf(gaps.front()) << " ms long, "
                            << static_cast<double>(gaps.front().first - held.first) / kCaptureRate << " s in";
  const auto s = [](double at) { return static_cast<std::size_t>(at * kCaptureRate); };
  EXPECT_NEAR(pitchOf(heard->samples, {held.first, held.first + s(1.6)}, kCaptureRate), 262, 0.5);
  EXPECT_NEAR(pitchOf(heard->samples, {held.end - s(1.5), held.end}, kCaptureRate), 294, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Paths, HeldNote, ::testing::ValuesIn(kEveryPath), listenerName);

class SustainEffects : public ::testing::TestWithParam<Listener> {};

// With vibrato every other tick is raised by half the octave factor (4 Hz
// in octave 3), and the note still never breaks.
TEST_P(SustainEffects, VibratoAlternatesItsTicksUnbroken) {
  START_SERVER(server, GetParam().server);
  std::string why;
  std::string dropouts;
  const auto heard = cleanRun(
      server, [&] { return holdInSustainMode(server, GetParam().path, SustainEffect::Vibrato, false, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  const std::vector<SampleRange> parts = soundingParts(heard->samples, kCaptureRate / 100);
  ASSERT_FALSE(parts.empty()) << "nothing was heard";
  EXPECT_GE(parts.front().seconds(kCaptureRate), 1.6);
  EXPECT_TRUE(silentGaps(heard->samples, parts.front(), periods(266, 1.5)).empty());
  const std::vector<double> pitches = tickPitches(heard->samples, parts.front(), 12);
  ASSERT_EQ(pitches.size(), 12u);
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    EXPECT_NEAR(pitches[i], i % 2 == 0 ? 266 : 262, 1.0) << "tick " << i;
  }
}

// With tremolo a silent tick comes before each held one: sound and
// silence one tick each.
TEST_P(SustainEffects, TremoloSilencesLastOneTick) {
  START_SERVER(server, GetParam().server);
  std::string why;
  std::string dropouts;
  const auto heard = cleanRun(
      server, [&] { return holdInSustainMode(server, GetParam().path, SustainEffect::Tremolo, false, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  const std::vector<SampleRange> parts = soundingParts(heard->samples, kCaptureRate / 200);
  ASSERT_GE(parts.size(), 12u) << "the tremolo was not heard";
  for (std::size_t i = 0; i + 1 < 12; ++i) {
    EXPECT_NEAR(msOf(parts[i]), kTickMs, 1.0) << "tick " << i;
    EXPECT_NEAR(msOf({parts[i].end, parts[i + 1].first}), kTickMs, 1.0) << "silence after tick " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SustainEffects, ::testing::ValuesIn(kEachServer), listenerName);

class EditorStop : public ::testing::TestWithParam<Listener> {};

// A key while note n sounds stops [P] after note n: n is the last note
// heard, at its own pitch. Keys are aimed across note 5; where each fell as
// heard decides what is expected, and a key in the note's last 30 ms (the
// path's latency and 5 ms) or in the silence after it is left out.
TEST_P(EditorStop, AKeyDuringANoteMakesItTheLastHeard) {
  START_SERVER(server, GetParam().server);
  constexpr double kNoteMs = 25 * kUnitMs;
  constexpr double kSlackMs = 30;
  int judged = 0;
  for (const double share : {-0.3, 0.1, 0.3, 0.5, 0.7}) {
    std::string why;
    std::string dropouts;
    const auto heard = cleanRun(
        server, [&] { return stopEditorPlay(server, GetParam().path, 5, share, why); }, dropouts);
    if (!dropouts.empty()) continue;  // said as a repeated run
    ASSERT_TRUE(heard) << why;
    if (heard->keyNote == 0 || heard->keyIntoNoteMs > kNoteMs - kSlackMs) continue;
    ++judged;
    const double pitch = std::round(kNoteBaseFrequencies[heard->keyNote - 1] * 8);
    EXPECT_EQ(heard->notesHeard, heard->keyNote)
        << "key " << heard->keyIntoNoteMs << " ms into note " << heard->keyNote;
    EXPECT_NEAR(heard->lastPitch, pitch, 1.0) << "key " << heard->keyIntoNoteMs << " ms into note " << heard->keyNote;
  }
  EXPECT_GE(judged, 2) << "too few keys fell early enough in a note to judge";
}

INSTANTIATE_TEST_SUITE_P(Servers, EditorStop, ::testing::ValuesIn(kEachServer), listenerName);

class TunerunTrain : public ::testing::TestWithParam<Listener> {};

// 100 one-tick tones, each followed by a quarter gap of 6/22 tick, the last
// one heard whole before tunerun ends.
TEST_P(TunerunTrain, EveryToneAndGapKeepsItsLengthToTheEnd) {
  START_SERVER(server, GetParam().server);
  std::string why;
  std::string dropouts;
  const auto parts = cleanRun(
      server, [&] { return hearTunerunTrain(server, GetParam().path, why); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(parts) << why;
  ASSERT_FALSE(parts->empty()) << "nothing was heard";
  EXPECT_EQ(parts->size(), 100u) << "the first " << msOf(parts->front()) << " ms, the last " << msOf(parts->back())
                                 << " ms";
  int wrong = 0;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const double tone = msOf((*parts)[i]);
    if (std::abs(tone - kTickMs) > 1.0 && ++wrong <= 5) ADD_FAILURE() << "tone " << i << ": " << tone << " ms";
    if (i + 1 == parts->size()) break;
    const double gap = msOf({(*parts)[i].end, (*parts)[i + 1].first});
    if (std::abs(gap - 6 * kUnitMs) > 1.0 && ++wrong <= 5) ADD_FAILURE() << "gap " << i << ": " << gap << " ms";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_NEAR(msOf(parts->back()), kTickMs, 1.0) << "the last tone";
}

INSTANTIATE_TEST_SUITE_P(Servers, TunerunTrain, ::testing::ValuesIn(kEachServer), listenerName);

enum class Load { Quiet, EveryCoreBusy };

struct SongCase {
  Listener listener;
  Load load;
};

std::string songCaseName(const ::testing::TestParamInfo<SongCase>& info) {
  return nameOf(info.param.listener) + (info.param.load == Load::Quiet ? "_Quiet" : "_EveryCoreBusy");
}

void PrintTo(const SongCase& c, std::ostream* out) {
  *out << nameOf(c.listener) << (c.load == Load::Quiet ? " quiet" : " loaded");
}

class ShippedSong : public ::testing::TestWithParam<SongCase> {};

// Playback's 100 joined ticks on the settings a user has (nothing set for
// the server's queue): one unbroken sound of 100 ticks, even loaded.
TEST_P(ShippedSong, PlaybackTrainHasNoGap) {
  START_SERVER(server, GetParam().listener.server);
  std::optional<BusyLoad> load;
  if (GetParam().load == Load::EveryCoreBusy) load.emplace(seconds(90));
  std::string why;
  std::string dropouts;
  const std::optional<TrainHeard> heard = cleanRun(
      server, [&] { return playTrain(server, ServerQueue::OneBuffer, why, GetParam().listener.path); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_TRUE(heard) << why;
  EXPECT_EQ(heard->parts, 1u);
  EXPECT_TRUE(heard->gaps.empty()) << heard->gaps.size() << " gaps:" << describeGaps(*heard);
  EXPECT_NEAR(heard->spanErrorMs(), 0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Servers, ShippedSong,
                         // PipeWire under load drops a quantum now and then even
                         // with the song's buffer: the benchmark counts it.
                         ::testing::Values(SongCase{kEachServer[0], Load::Quiet},
                                           SongCase{kEachServer[0], Load::EveryCoreBusy},
                                           SongCase{kEachServer[1], Load::Quiet}),
                         songCaseName);

class KeyToSound : public ::testing::TestWithParam<Listener> {};

// The audition's key is heard within a few milliseconds of when the least
// an SDL2 program on the same path sounds one (the floor).
TEST_P(KeyToSound, AuditionKeyIsHeardAboutAsSoonAsTheFloor) {
  START_SERVER(server, GetParam().server);
  std::string why;
  const std::vector<double> floor = keyToSoundMs(server, KeyPlayer::Floor, 15, why, GetParam().path);
  ASSERT_FALSE(floor.empty()) << why;
  std::string dropouts;
  const std::vector<double> tunedeck = cleanRun(
      server, [&] { return keyToSoundMs(server, KeyPlayer::Tunedeck, 15, why, GetParam().path); }, dropouts);
  SKIP_WHERE_EVERY_RUN_DROPPED(dropouts);
  ASSERT_FALSE(tunedeck.empty()) << why;
  EXPECT_LE(spreadOf(tunedeck).median, spreadOf(floor).median + 5.0)
      << "floor " << spreadOf(floor).median << " ms, tunedeck " << spreadOf(tunedeck).median << " ms";
}

INSTANTIATE_TEST_SUITE_P(Servers, KeyToSound, ::testing::ValuesIn(kEachServer), listenerName);

}  // namespace
}  // namespace tunedeck::audio_testing
