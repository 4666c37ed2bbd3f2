// The speaker setting as the built programs take it: an unknown value is
// refused with one line and status 2 before the screen is taken; a valid one
// reaches the sound the device is handed (SDL's disk driver stands in for a
// sound card, so the samples can be read back).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "sound/testing/wave_measures.h"
#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

constexpr int kRate = 48000;

class SpeakerSetting : public ProgramTest {
 protected:
  // tunerun playing a 2000 Hz and then a 12000 Hz note of 9 ticks each, in
  // the voice given, into a raw file of the disk driver; its samples.
  std::vector<float> playedSamples(const char* voice) const {
    writeFile("notes.sng", "250,8,9\r\n1500,8,9\r\n");
    LaunchOptions options = program("tunerun");
    options.arguments = {"notes.sng"};
    const std::filesystem::path raw = folder_ / "device.raw";
    options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}, {"TUNEDECK_SPEAKER", voice}};
    {
      PtySession session(options);
      EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << voice << "\n" << session.screenText();
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    float sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
  }
};

// The amplitude of one frequency in a Hann-windowed stretch of the samples.
double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency) {
  double re = 0;
  double im = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(count));
    const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(n) / kRate;
    re += w * samples[from + n] * std::cos(angle);
    im += w * samples[from + n] * std::sin(angle);
  }
  return std::hypot(re, im);
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// The third harmonic against the fundamental, in dB, over short windows of
// the stretch (the disk driver keeps no time, so the stream now and then
// skips on its timeline): their median.
double thirdHarmonicDecibels(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  constexpr std::size_t kWindow = 2048;
  std::vector<double> ratios;
  for (std::size_t at = from; at + kWindow <= to; at += kWindow) {
    const std::vector<double> up = risingCrossings(samples, at, at + kWindow);
    if (up.size() < 2) continue;
    const double pitch = static_cast<double>(up.size() - 1) * kRate / (up.back() - up.front());
    ratios.push_back(20 * std::log10(amplitudeAt(samples, at, kWindow, 3 * pitch) / amplitudeAt(samples, at, kWindow, pitch)));
  }
  return ratios.empty() ? 0 : median(ratios);
}

double mean(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += samples[i];
  return sum / static_cast<double>(to - from);
}

TEST_F(SpeakerSetting, UnknownValueIsRefusedBeforeTheScreenIsTaken) {
  for (const char* name : {"tunedeck", "tunerun"}) {
    LaunchOptions options = program(name);
    options.environment.emplace_back("TUNEDECK_SPEAKER", "loud");
    PtySession session(options);
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(2)) << name;
    EXPECT_NE(session.output().find(std::string(name) + ": unknown speaker 'loud' in TUNEDECK_SPEAKER: use clean, pc or pc-raw"),
              std::string::npos)
        << name << ": " << visibleTail(session.output());
    EXPECT_EQ(session.output().find("\x1b[?1049h"), std::string::npos) << name << " took the screen";
  }
}

struct VoiceCase {
  const char* voice;
  bool cone;       // the harmonics above 4.5 kHz are softened
  bool unevenDuty; // the 12000 Hz note's count, 99, is odd: a mean of 0.2 / 99
};

// The 2000 Hz note's third harmonic, at 6 kHz, is a third of its
// fundamental (-9.5 dB) in a square wave and 8.7 dB lower through the cone
// (-18.3 dB).
TEST_F(SpeakerSetting, TheVoiceChosenIsTheOneTheDeviceSounds) {
  const VoiceCase cases[] = {{"clean", false, false}, {"pc", true, false}, {"pc-raw", false, true}};
  for (const VoiceCase& c : cases) {
    const std::vector<float> samples = playedSamples(c.voice);
    const auto start = std::find_if(samples.begin(), samples.end(), isLoud);
    ASSERT_NE(start, samples.end()) << c.voice << ": nothing loud";
    const auto first = static_cast<std::size_t>(start - samples.begin());
    // Each note lasts 9 ticks (23,736 samples), the gap after it 2.25: keep
    // well inside each note.
    const std::size_t second = first + 29670;
    ASSERT_GT(samples.size(), second + 22000) << c.voice;
    const double harmonic = thirdHarmonicDecibels(samples, first + 2000, first + 21000);
    EXPECT_NEAR(harmonic, c.cone ? -18.3 : -9.5, 1.0) << c.voice;
    const double offset = mean(samples, second + 4000, second + 20000);
    EXPECT_NEAR(offset, c.unevenDuty ? 0.2 / 99 : 0, 0.0005) << c.voice;
  }
}

}  // namespace
}  // namespace tunedeck::e2e
