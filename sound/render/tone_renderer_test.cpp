#include "sound/render/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "console/testing/test_backend.h"
#include "music/tone_generator.h"
#include "music/testing/recording_audio_output.h"
#include "sound/render/testing/wave_measures.h"
#include "sound/render/wav_file.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;

constexpr int kRates[] = {44100, 48000};

std::vector<ScheduledTone> oneTone(int frequency, Nanos length) { return {{frequency, Nanos(0), length}}; }

// The timeline a run of back-to-back one-tick tones makes, from time 0.
std::vector<ScheduledTone> joinedTicks(const std::vector<int>& frequencies, std::size_t count) {
  TestBackend backend;
  Console console(backend);
  RecordingAudioOutput audio;
  ToneGenerator tones(console, audio);
  for (std::size_t i = 0; i < count; ++i) alreadyReported(tones.sound(frequencies[i % frequencies.size()], 1));
  return audio.tones();
}

struct SoundingSpan {
  std::size_t first;
  std::size_t last;
};

// The samples from the first to the last that reach half the tone's level.
SoundingSpan soundingSpan(const std::vector<float>& samples) {
  const auto first = std::find_if(samples.begin(), samples.end(), isLoud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), isLoud);
  return {static_cast<std::size_t>(first - samples.begin()), static_cast<std::size_t>(samples.rend() - last - 1)};
}

std::size_t longestQuietRun(const std::vector<float>& samples, SoundingSpan span) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (std::size_t i = span.first; i <= span.last; ++i) {
    run = std::abs(samples[i]) < kToneLevel / 4 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(ToneRenderer, PitchMatchesTheFrequency) {
  for (const int rate : kRates) {
    for (const int frequency : {37, 440, 1000, 4186, 7902, 12000}) {
      const std::vector<float> samples =
          renderTimeline(oneTone(frequency, milliseconds(1100)), Nanos(0), static_cast<std::size_t>(rate), rate);
      const std::vector<double> up = risingCrossings(samples, 100, samples.size());
      ASSERT_GE(up.size(), 30u) << rate << " Hz rate, tone " << frequency;
      EXPECT_NEAR(meanPitch(up, rate), frequency, frequency * 1e-5) << rate << " Hz rate";
    }
  }
}

TEST(ToneRenderer, LevelIsModerateAndTheWaveSquare) {
  const int rate = 48000;
  const std::vector<float> samples = renderTimeline(oneTone(440, milliseconds(500)), Nanos(0), 24000, rate);
  double sumOfSquares = 0;
  float peak = 0;
  for (std::size_t i = 100; i < 23000; ++i) {
    sumOfSquares += samples[i] * samples[i];
    peak = std::max(peak, std::abs(samples[i]));
  }
  // A square wave's RMS is its level; the band limit adds a little overshoot.
  EXPECT_NEAR(std::sqrt(sumOfSquares / 22900), kToneLevel, kToneLevel * 0.02);
  EXPECT_LT(peak, kToneLevel * 1.2f);
  // Its third harmonic is a third of the fundamental.
  const double fundamental = amplitudeAt(samples, 1000, 19200, 440, rate);
  EXPECT_NEAR(amplitudeAt(samples, 1000, 19200, 1320, rate) / fundamental, 1.0 / 3, 0.01);
}

struct JoinCase {
  int rate;
  std::vector<int> frequencies;
};

// One tick is 2636.42 samples at 48 kHz and 2423.08 at 44.1 kHz: the
// fractions carry on, so 1000 ticks are as long as their sum.
TEST(ToneRenderer, BackToBackTicksKeepTheirLengthWithoutGaps) {
  const JoinCase cases[] = {
      {48000, {1000}},
      {44100, {1000}},
      {48000, {440, 523, 659, 37, 4186, 880}},
      {44100, {440, 523, 659, 37, 4186, 880}},
  };
  for (const JoinCase& c : cases) {
    const std::vector<ScheduledTone> timeline = joinedTicks(c.frequencies, 1000);
    const Nanos lead = milliseconds(5);
    const auto expected = static_cast<double>(std::llround(1000.0 * c.rate / 18.2));
    const auto count = static_cast<std::size_t>(expected) + 1000;
    const std::vector<float> samples = renderTimeline(timeline, -lead, count, c.rate);
    const SoundingSpan span = soundingSpan(samples);
    EXPECT_NEAR(static_cast<double>(span.last - span.first + 1), expected, 1.0) << c.rate;
    EXPECT_NEAR(static_cast<double>(span.first), 0.005 * c.rate, 1.0) << c.rate;
    // A silent sample between two tones would show as a quiet run longer
    // than the instant of an edge.
    EXPECT_LE(longestQuietRun(samples, span), 1u) << c.rate;
  }
}

// At one frequency the joined ticks are a single wave: every cycle is as
// long as the one before, whatever the fraction of a sample at the join.
TEST(ToneRenderer, JoinsKeepThePhase) {
  for (const int rate : kRates) {
    const std::vector<ScheduledTone> timeline = joinedTicks({1000}, 200);
    const std::vector<float> samples = renderTimeline(timeline, Nanos(0), static_cast<std::size_t>(rate * 11), rate);
    const std::vector<double> up = risingCrossings(samples, 100, static_cast<std::size_t>(rate * 10.9));
    ASSERT_GT(up.size(), 1000u);
    const double period = static_cast<double>(rate) / 1000;
    for (std::size_t i = 1; i < up.size(); ++i) {
      // A linear fit of the crossing is good to a few hundredths of a
      // sample; a broken phase would be off by many samples.
      ASSERT_NEAR(up[i] - up[i - 1], period, 0.05) << rate << " Hz rate, cycle " << i;
    }
  }
}

// What the audio callback sees: the renderer called in pieces of any size,
// the timeline known only as far as it has been queued, gives the very same
// samples as one render of the whole, in every voice (the PC's pitch changes
// and its cone carry on from call to call).
TEST(ToneRenderer, RenderingInPiecesGivesTheSameSamples) {
  const std::vector<ScheduledTone> timeline = joinedTicks({440, 0, 523, 7000, 30000, 659}, 24);
  const int rate = 48000;
  const std::size_t total = 72000;
  for (const SpeakerVoice voice : {SpeakerVoice::Clean, SpeakerVoice::Pc, SpeakerVoice::PcRaw}) {
    const std::vector<float> whole = renderTimeline(timeline, Nanos(0), total, rate, voice);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{4096}}) {
      ToneRenderer renderer(rate, voice);
      renderer.restart(Nanos(0));
      std::vector<float> pieces(total);
      for (std::size_t at = 0; at < total; at += piece) {
        const std::size_t count = std::min(piece, total - at);
        // Only the tones that start before the renderer reads past this piece.
        const Nanos readUpTo = renderer.nextSampleTime() + renderer.readAhead() +
                               Nanos(static_cast<std::int64_t>(count) * 1'000'000'000 / rate);
        std::vector<ScheduledTone> known;
        for (const ScheduledTone& tone : timeline) {
          if (tone.start <= readUpTo) known.push_back(tone);
        }
        renderer.render(known, std::span(pieces).subspan(at, count));
      }
      ASSERT_EQ(pieces, whole) << "pieces of " << piece << " as " << speakerVoiceName(voice);
    }
  }
}

// A tone queued after the renderer has read past its start sounds from
// where the renderer is, not never.
TEST(ToneRenderer, LateToneSoundsFromWhereTheRendererIs) {
  const int rate = 48000;
  ToneRenderer renderer(rate);
  renderer.restart(Nanos(0));
  std::vector<float> samples(4800);
  renderer.render({}, std::span(samples).first(2400));
  const std::vector<ScheduledTone> late = oneTone(1000, milliseconds(100));
  renderer.render(late, std::span(samples).subspan(2400));
  EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 2350, [](float s) { return s == 0; }));
  EXPECT_NEAR(static_cast<double>(soundingSpan(samples).first), 2400 + 24, 2);
  EXPECT_EQ(renderer.missedStarts(), 1u);
}

struct AliasCase {
  int rate;
  int frequency;
};

// Every odd harmonic above half the rate would fold back to an audible
// frequency in a naive square wave; here each such place stays far below
// the square wave's fundamental. Near the top of the band the fundamental
// itself is already softened by the band limit.
TEST(ToneRenderer, HighTonesFoldNothingBack) {
  const AliasCase cases[] = {{48000, 3000}, {48000, 7000}, {48000, 15000}, {48000, 21000},
                             {44100, 5000}, {44100, 9000}, {44100, 13000}, {44100, 19000}};
  for (const AliasCase& c : cases) {
    const std::vector<float> samples =
        renderTimeline(oneTone(c.frequency, milliseconds(600)), Nanos(0), static_cast<std::size_t>(c.rate) / 2, c.rate);
    const std::size_t from = 1000;
    const std::size_t count = static_cast<std::size_t>(c.rate) / 4;
    const double fundamental = 4 / std::numbers::pi * kToneLevel;
    if (c.frequency < 0.35 * c.rate) {
      EXPECT_NEAR(amplitudeAt(samples, from, count, c.frequency, c.rate), fundamental, fundamental * 0.02)
          << c.frequency;
    }
    double worst = 0;
    for (int harmonic = 3; harmonic <= 41; harmonic += 2) {
      const double above = std::fmod(static_cast<double>(harmonic) * c.frequency, c.rate);
      const double folded = above > c.rate / 2.0 ? c.rate - above : above;
      const bool isAnAlias = static_cast<double>(harmonic) * c.frequency > c.rate / 2.0;
      const bool clearOfHarmonics =
          std::fmod(folded, c.frequency) > 50 && c.frequency - std::fmod(folded, c.frequency) > 50;
      if (!isAnAlias || !clearOfHarmonics || folded < 50) continue;
      worst = std::max(worst, amplitudeAt(samples, from, count, folded, c.rate) / fundamental);
    }
    EXPECT_LT(20 * std::log10(worst + 1e-12), -70) << c.rate << " Hz rate, tone " << c.frequency;
  }
}

TEST(ToneRenderer, TonesBeyondTheBandAreSilent) {
  for (const int rate : kRates) {
    for (const int frequency : {22000, 24000, 32767}) {
      const std::vector<float> samples =
          renderTimeline(oneTone(frequency, milliseconds(100)), Nanos(0), static_cast<std::size_t>(rate / 20), rate);
      EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0; }))
          << rate << " Hz rate, tone " << frequency;
    }
  }
}

TEST(WavFile, HoldsTheSamplesAsSixteenBitMono) {
  const std::filesystem::path path =
      std::filesystem::path(::testing::TempDir()) / ("tone_renderer_test_" + std::to_string(::getpid()) + ".wav");
  const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f};
  ASSERT_TRUE(writeWav(path, samples, 44100));
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  ASSERT_EQ(bytes.size(), 44u + 10u);
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  const auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(word(4), 46u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(word(24), 44100u);
  EXPECT_EQ(word(28), 88200u);
  EXPECT_EQ(word(40), 10u);
  const std::int16_t expected[] = {0, 16384, -16384, 32767, -32767};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(sample(i), expected[i]) << i;
}

TEST(WavFile, ReportsAFolderThatIsNotThere) {
  EXPECT_FALSE(writeWav("/nonexistent-folder/tone.wav", std::vector<float>(10), 48000));
}

}  // namespace
}  // namespace tunedeck
