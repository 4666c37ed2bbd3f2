// The speaker setting as the built programs take it from --speaker and
// TUNEDECK_SPEAKER: an unknown value is refused with status 2 before the
// screen is taken; a valid one reaches the sound the device is handed (SDL's
// disk driver stands in for a sound card, so the samples can be read back)
// and the WAV file of an export.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "sound/render/testing/wave_measures.h"
#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

constexpr int kRate = 48000;

class SpeakerSetting : public ProgramTest {
 protected:
  // tunerun playing a 2000 Hz and then a 12000 Hz note of 9 ticks each, with
  // the arguments and TUNEDECK_SPEAKER given, into a raw file of the disk
  // driver; its samples.
  std::vector<float> playedSamples(std::vector<std::string> arguments, const char* environment) const {
    writeFile("notes.sng", "250,8,9\r\n1500,8,9\r\n");
    LaunchOptions options = program("tunerun");
    options.arguments = std::move(arguments);
    options.arguments.push_back("notes.sng");
    const std::filesystem::path raw = folder_ / "device.raw";
    options.environment = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}, {"TUNEDECK_SPEAKER", environment}};
    {
      PtySession session(options);
      EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << environment << "\n" << session.screenText();
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    float sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
    return samples;
  }
};

// The third harmonic against the fundamental, in dB, over short windows of
// the stretch (the disk driver keeps no time, so the stream now and then
// skips on its timeline): their median.
double thirdHarmonicDecibels(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  constexpr std::size_t kWindow = 2048;
  std::vector<double> ratios;
  for (std::size_t at = from; at + kWindow <= to; at += kWindow) {
    const std::vector<double> up = risingCrossings(samples, at, at + kWindow);
    if (up.size() < 2) continue;
    const double pitch = meanPitch(up, kRate);
    ratios.push_back(20 * std::log10(amplitudeAt(samples, at, kWindow, 3 * pitch, kRate) /
                                     amplitudeAt(samples, at, kWindow, pitch, kRate)));
  }
  return medianOf(ratios);
}

// From the environment one line; from the option the usage error's two.
// (An option given wins, so TUNEDECK_SPEAKER is not looked at then.)
TEST_F(SpeakerSetting, UnknownValueIsRefusedBeforeTheScreenIsTaken) {
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    std::string said;
  };
  const Case cases[] = {
      {{}, "loud", ": unknown speaker 'loud' in TUNEDECK_SPEAKER: use clean, pc or pc-raw\r\n"},
      {{"--speaker", "loud"}, "pc", ": unknown speaker 'loud' in --speaker: use clean, pc or pc-raw\r\nTry '"},
  };
  for (const char* name : {"tunedeck", "tunerun"}) {
    for (const Case& c : cases) {
      LaunchOptions options = program(name);
      options.arguments = c.arguments;
      if (std::string_view(name) == "tunerun") options.arguments.push_back("song.sng");
      options.environment.emplace_back("TUNEDECK_SPEAKER", c.environment);
      PtySession session(options);
      EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(2)) << name;
      EXPECT_EQ(session.output().rfind(name + c.said, 0), 0u) << name << ": " << visibleTail(session.output());
      EXPECT_EQ(session.output().find("\x1b[?1049h"), std::string::npos) << name << " took the screen";
    }
  }
}

struct VoiceCase {
  std::vector<std::string> arguments;
  const char* environment;
  bool cone;        // the harmonics above 4.5 kHz are softened
  bool unevenDuty;  // the 12000 Hz note's count, 99, is odd: a mean of 0.2 / 99
};

// The 2000 Hz note's third harmonic, at 6 kHz, is a third of its
// fundamental (-9.5 dB) in a square wave and 8.7 dB lower through the cone
// (-18.3 dB).
TEST_F(SpeakerSetting, TheVoiceChosenIsTheOneTheDeviceSounds) {
  const VoiceCase cases[] = {
      {{}, "", false, false},
      {{}, "pc", true, false},
      {{}, "pc-raw", false, true},
      {{"--speaker", "pc"}, "loud", true, false},
      {{"--speaker=clean"}, "pc-raw", false, false},
  };
  for (const VoiceCase& c : cases) {
    const std::string voice = (c.arguments.empty() ? "" : c.arguments.back() + " over ") + c.environment;
    const std::vector<float> samples = playedSamples(c.arguments, c.environment);
    const auto start = std::find_if(samples.begin(), samples.end(), isLoud);
    ASSERT_NE(start, samples.end()) << voice << ": nothing loud";
    const auto first = static_cast<std::size_t>(start - samples.begin());
    // Each note lasts 9 ticks (23,736 samples), the gap after it 2.25: keep
    // well inside each note.
    const std::size_t second = first + 29670;
    ASSERT_GT(samples.size(), second + 22000) << voice;
    const double harmonic = thirdHarmonicDecibels(samples, first + 2000, first + 21000);
    EXPECT_NEAR(harmonic, c.cone ? -18.3 : -9.5, 1.0) << voice;
    const double offset = meanOf(samples, {second + 4000, second + 20000});
    EXPECT_NEAR(offset, c.unevenDuty ? 0.2 / 99 : 0, 0.0005) << voice;
  }
}

// The voice from the option or the environment renders the export too.
TEST_F(SpeakerSetting, AnExportSoundsTheVoiceChosen) {
  writeFile("notes.sng", "250,8,9\r\n1500,8,9\r\n");
  const auto exported = [this](std::vector<std::string> arguments, const char* environment, const char* file) {
    LaunchOptions options = program("tunerun");
    options.arguments = std::move(arguments);
    for (const char* argument : {"-o", file, "notes.sng"}) options.arguments.push_back(argument);
    if (environment != nullptr) options.environment.emplace_back("TUNEDECK_SPEAKER", environment);
    PtySession session(options);
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << file << ": " << visibleTail(session.output());
    return fileBytes(file).value_or("");
  };
  const std::string byOption = exported({"--speaker", "pc"}, nullptr, "option.wav");
  const std::string byEnvironment = exported({}, "pc", "environment.wav");
  const std::string overridden = exported({"--speaker=pc"}, "pc-raw", "overridden.wav");
  const std::string clean = exported({}, nullptr, "clean.wav");
  ASSERT_GT(byOption.size(), 44u);
  EXPECT_EQ(byOption.size(), clean.size());
  EXPECT_TRUE(byOption == byEnvironment);
  EXPECT_TRUE(byOption == overridden);
  EXPECT_FALSE(byOption == clean);
}

}  // namespace
}  // namespace tunedeck::e2e
