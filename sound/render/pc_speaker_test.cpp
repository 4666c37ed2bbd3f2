// The PC voices rendered offline: the timer's pitch steps and duty cycle,
// pitch changes that wait for the end of a period, and the cone's response
// and loudness against the clean voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "console/testing/test_backend.h"
#include "sound/render/pc_timer.h"
#include "sound/render/testing/wave_measures.h"
#include "sound/render/tone_renderer.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr double kTimerHertz = 1'193'182;

std::vector<float> render(std::vector<ScheduledTone> tones, std::size_t count, SpeakerVoice voice, int rate = kRate) {
  return renderTimeline(tones, Nanos(0), count, rate, voice);
}

std::vector<float> renderTone(int frequency, double seconds, SpeakerVoice voice, int rate = kRate) {
  const auto length = Nanos(static_cast<std::int64_t>(seconds * 1e9));
  return render({{frequency, Nanos(0), length}}, static_cast<std::size_t>(seconds * rate), voice, rate);
}

// From rising zero crossings, once the cone has settled.
double measuredPitch(const std::vector<float>& samples, int rate) {
  return meanPitch(risingCrossings(samples, static_cast<std::size_t>(rate / 5), samples.size() - 100), rate);
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

double decibels(double ratio) { return 20 * std::log10(ratio); }

struct TimerCase {
  int frequency;
  int count;
  double pitch;
};

// The nearest whole count of the 1,193,182 Hz clock; a count of 65536 (the
// timer's 0) is the lowest pitch.
TEST(PcTimer, PitchIsTheNearestStepOfTheClock) {
  const TimerCase cases[] = {
      {440, 2712, 439.964},   {12000, 99, 12052.343}, {37, 32248, 37.0002}, {1000, 1193, 1000.153},
      {32767, 36, 33143.944}, {19, 62799, 19.0000},   {18, 65536, 18.2065}, {1, 65536, 18.2065},
  };
  for (const TimerCase& c : cases) {
    EXPECT_EQ(pcTimerCount(c.frequency), c.count) << c.frequency;
    EXPECT_NEAR(pcTimerPitch(pcTimerCount(c.frequency)), c.pitch, 0.001) << c.frequency;
  }
}

// What the renderer sounds: the timer's pitch in both PC voices, the exact
// one in the clean voice. Below the cone's corner its wave crosses zero more
// than once a period, so low tones are measured without the cone.
TEST(PcSpeaker, RendersTheTimersPitch) {
  const TimerCase cases[] = {
      {440, 2712, 439.964}, {12000, 99, 12052.343}, {18, 65536, 18.2065}, {37, 32248, 37.0002}, {7902, 151, 7901.868}};
  for (const TimerCase& c : cases) {
    const double seconds = c.frequency < 100 ? 4 : 1;
    for (const SpeakerVoice voice : {SpeakerVoice::Pc, SpeakerVoice::PcRaw}) {
      if (voice == SpeakerVoice::Pc && c.frequency < 200) continue;
      const double measured = measuredPitch(renderTone(c.frequency, seconds, voice), kRate);
      EXPECT_NEAR(measured, c.pitch, c.pitch * 2e-6) << c.frequency << " Hz as " << speakerVoiceName(voice);
    }
    const double clean = measuredPitch(renderTone(c.frequency, seconds, SpeakerVoice::Clean), kRate);
    EXPECT_NEAR(clean, c.frequency, c.frequency * 2e-6) << c.frequency << " Hz clean";
  }
}

// 1193182 / 32767 Hz is above what the sample rate holds: silence, as in the clean voice.
TEST(PcSpeaker, StepsAboveTheBandAreSilent) {
  for (const SpeakerVoice voice : {SpeakerVoice::Pc, SpeakerVoice::PcRaw}) {
    const std::vector<float> samples = renderTone(32767, 0.1, voice);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0; }));
  }
}

struct DutyCase {
  int frequency;
  int count;
  int highCounts;
};

// An odd count is high for the larger half: the wave's mean is the level
// times (high - low) / count; an even count has none.
TEST(PcSpeaker, OddCountsGiveTheTimersUnevenDuty) {
  const DutyCase cases[] = {{12000, 99, 50}, {11932, 100, 50}, {1000, 1193, 597}, {1500, 795, 398}};
  for (const DutyCase& c : cases) {
    const std::vector<float> samples = renderTone(c.frequency, 2.2, SpeakerVoice::PcRaw);
    // A whole number of periods, so a part period adds no offset of its own.
    const double period = static_cast<double>(c.count) * kRate / kTimerHertz;
    const auto window = static_cast<std::size_t>(std::round(std::floor(2 * kRate / period) * period));
    const double expected = kToneLevel * (2.0 * c.highCounts - c.count) / c.count;
    EXPECT_NEAR(meanOf(samples, {1000, 1000 + window}), expected, 1.5e-5) << c.frequency;
  }
}

// Joined tones: the period in progress ends at the old pitch and the new
// one starts on its rising edge, without a jump. After silence a tone
// starts with its own rising edge.
TEST(PcSpeaker, JoinedPitchChangeWaitsForThePeriodsEnd) {
  const int first = 1000;                  // count 1193
  const int second = 1500;                 // count 795
  const Nanos change = Nanos(10'300'000);  // 10.3 periods of the first tone
  const std::vector<ScheduledTone> tones = {
      {first, Nanos(0), change}, {second, change, milliseconds(40)}, {second, milliseconds(50), milliseconds(70)}};
  const std::vector<float> samples = render(tones, 3600, SpeakerVoice::PcRaw);
  const double firstPeriod = 1193 * kRate / kTimerHertz;
  const double secondPeriod = 795 * kRate / kTimerHertz;
  // The 11th rising edge ends the period the change fell in.
  const double boundary = 11 * firstPeriod;
  std::vector<double> expected;
  for (int k = 1; k <= 11; ++k) expected.push_back(k * firstPeriod);
  for (double at = boundary + secondPeriod; at < 0.040 * kRate - 2; at += secondPeriod) expected.push_back(at);
  const std::vector<double> up = risingCrossings(samples, 1, static_cast<std::size_t>(0.040 * kRate));
  ASSERT_EQ(up.size(), expected.size());
  for (std::size_t i = 0; i < up.size(); ++i) EXPECT_NEAR(up[i], expected[i], 0.1) << "edge " << i;

  // No sample steps further than at the steady edges of either tone.
  const auto largestStep = [&](std::size_t from, std::size_t to) {
    float largest = 0;
    for (std::size_t i = from + 1; i < to; ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
  };
  const auto joinAt = static_cast<std::size_t>(boundary);
  const float steady = std::max(largestStep(60, 480), largestStep(joinAt + 200, 1800));
  EXPECT_LE(largestStep(joinAt - 60, joinAt + 60), steady * 1.01f);

  // Clear of the ringing ahead of the first edge.
  const std::vector<double> afterSilence = risingCrossings(samples, 2405, 2500);
  ASSERT_FALSE(afterSilence.empty());
  EXPECT_NEAR(afterSilence.front(), 2400 + secondPeriod, 0.1);
  EXPECT_TRUE(isLoud(samples[2402]) && samples[2402] > 0) << "starts high at its start";
}

// The design: third-order Butterworth high-pass at 120 Hz and low-pass at
// 4500 Hz, by the bilinear transform (frequencies warp as tan(pi f / rate)).
double coneDesign(double frequency, int rate) {
  const auto warped = [rate](double f) { return std::tan(std::numbers::pi * f / rate); };
  const double high = std::pow(warped(frequency) / warped(120), 6);
  const double low = std::pow(warped(frequency) / warped(4500), 6);
  return std::sqrt(high / (1 + high)) / std::sqrt(1 + low);
}

// The cone's response is read from each tone's fundamental, with the cone
// against without it, relative to 1 kHz.
TEST(PcSpeaker, ConeFollowsItsDesign) {
  for (const int rate : {44100, 48000}) {
    const auto response = [rate](int frequency) {
      const double pitch = pcTimerPitch(pcTimerCount(frequency));
      const auto from = static_cast<std::size_t>(rate / 2);
      const auto count = static_cast<std::size_t>(rate);
      const double withCone = amplitudeAt(renderTone(frequency, 1.6, SpeakerVoice::Pc, rate), from, count, pitch, rate);
      const double without =
          amplitudeAt(renderTone(frequency, 1.6, SpeakerVoice::PcRaw, rate), from, count, pitch, rate);
      return withCone / without;
    };
    const double reference = response(1000);
    for (const int frequency : {60, 120, 4500, 8000}) {
      const double pitch = pcTimerPitch(pcTimerCount(frequency));
      const double design = coneDesign(pitch, rate) / coneDesign(pcTimerPitch(1193), rate);
      EXPECT_NEAR(decibels(response(frequency) / reference), decibels(design), 1.0)
          << frequency << " Hz at a " << rate << " Hz rate";
    }
  }
}

// The cone lets no DC through: an odd count's offset is gone, and after a
// tone the output settles back to zero.
TEST(PcSpeaker, ConeRemovesTheOffset) {
  const std::vector<ScheduledTone> tones = {{12000, Nanos(0), milliseconds(1000)}};
  const std::vector<float> samples = render(tones, 72000, SpeakerVoice::Pc);
  const double period = 99 * kRate / kTimerHertz;
  const auto window = static_cast<std::size_t>(std::round(std::floor(0.8 * kRate / period) * period));
  EXPECT_NEAR(meanOf(samples, {4800, 4800 + window}), 0, 2e-5);
  const auto settled = std::max_element(samples.begin() + 52800, samples.end(),
                                        [](float a, float b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(*settled), 1e-5) << "50 ms after the tone";
}

// The start-up tune as the programs play it: as loud through the cone as
// clean, note by note within a quarter of a decibel and as a whole within a
// twentieth of one (a cone without its gain is 0.15 dB quieter).
// The cone's ringing keeps well clear of full scale, the lowest tone included.
TEST(PcSpeaker, ConeKeepsTheCleanLoudness) {
  TestBackend backend;
  Console console(backend);
  RecordingAudioOutput audio;
  ToneGenerator generator(console, audio);
  generator.playMusic("mb T175 O2 C2 E4 G4 A3 E8 A2 P16 O3 C2 D4 O2 G4 O3 C1 P4 mf");
  const std::vector<ScheduledTone>& tones = audio.tones();
  ASSERT_FALSE(tones.empty());
  const auto count = static_cast<std::size_t>((tones.back().end.count() * kRate) / 1'000'000'000);
  const std::vector<float> clean = render(tones, count, SpeakerVoice::Clean);
  const std::vector<float> pc = render(tones, count, SpeakerVoice::Pc);
  EXPECT_NEAR(decibels(rms(pc, 0, count) / rms(clean, 0, count)), 0, 0.05);
  for (const ScheduledTone& tone : tones) {
    if (tone.frequency == 0) continue;
    // The middle of the note, clear of its edges.
    const auto from = static_cast<std::size_t>(tone.start.count() * kRate / 1'000'000'000) + 2400;
    const auto length = static_cast<std::size_t>((tone.end - tone.start).count() * kRate / 1'000'000'000) - 4800;
    EXPECT_NEAR(decibels(rms(pc, from, length) / rms(clean, from, length)), 0, 0.25) << tone.frequency << " Hz";
  }
  for (const int frequency : {37, 262, 4186}) {
    const std::vector<float> samples = renderTone(frequency, 0.5, SpeakerVoice::Pc);
    const auto peak =
        std::max_element(samples.begin(), samples.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(*peak), 3 * kToneLevel) << frequency << " Hz";
  }
}

}  // namespace
}  // namespace tunedeck
