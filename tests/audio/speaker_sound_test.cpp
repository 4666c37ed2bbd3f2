// The speaker voices as heard through a real audio server: tunerun plays to
// a private PulseAudio's null sink and the sink's monitor is captured. The
// PC voices sound the timer's pitch, an odd count's uneven duty and, with
// the cone, its softened harmonics; the clean voice the exact pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;

struct VoiceHeard {
  double pitch440 = 0;         // the 440 Hz note's pitch
  double thirdHarmonicDb = 0;  // the 2000 Hz note's 6 kHz against its fundamental
  double offset12k = 0;        // the 12000 Hz note's mean
};

// tunerun plays a 440, a 2000 and a 12000 Hz note of 9 ticks each in the
// voice; what the monitor heard of them.
std::optional<VoiceHeard> hearVoice(const PulseServer& server, const char* voice, std::string& why) {
  const SessionFolder folder(std::string("speaker_") + voice);
  std::ofstream(folder.path() / "notes.sng", std::ios::binary) << "55,8,9\r\n250,8,9\r\n1500,8,9\r\n";
  MonitorCapture capture(server);
  if (!capture.waitUntilStreaming(milliseconds(5000))) {
    why = "the sink's monitor does not stream";
    return std::nullopt;
  }
  pty::LaunchOptions options;
  options.program = pty::builtProgram("tunerun");
  options.arguments = {"--speaker", voice, "notes.sng"};
  options.workingFolder = folder.path();
  options.environment = server.clientEnvironment(20);
  {
    pty::PtySession session(options);
    if (session.waitForExit(milliseconds(10'000)) != pty::exitedWith(0)) {
      why = std::string("tunerun did not play to its end: ") + session.screenText();
      return std::nullopt;
    }
  }
  const CapturedSound sound = capture.stop();
  const std::size_t first = firstLoudFrom(sound.samples, 0);
  // Each note and its quarter gap last 11.25 ticks; keep 40 ms inside each note.
  const auto noteAt = [first](int note) {
    const double start = static_cast<double>(first) + note * 11.25 * kCaptureRate / 18.2;
    return SampleRange{static_cast<std::size_t>(start) + 1920,
                       static_cast<std::size_t>(start + 9 * kCaptureRate / 18.2) - 1920};
  };
  if (first == sound.samples.size() || noteAt(2).end > sound.samples.size()) {
    why = "the notes were not all heard";
    return std::nullopt;
  }
  VoiceHeard heard;
  heard.pitch440 = pitchOf(sound.samples, noteAt(0), kCaptureRate);
  const SampleRange second = noteAt(1);
  const double pitch2000 = pitchOf(sound.samples, second, kCaptureRate);
  const auto amplitude = [&](double frequency) {
    return amplitudeAt(sound.samples, second.first, second.length(), frequency, kCaptureRate);
  };
  heard.thirdHarmonicDb = 20 * std::log10(amplitude(3 * pitch2000) / amplitude(pitch2000));
  heard.offset12k = meanOf(sound.samples, noteAt(2));
  return heard;
}

struct VoiceCase {
  const char* voice;
  double pitch440;
  double thirdHarmonicDb;
  double offset12k;  // count 99 is high for 50 counts: 0.2 / 99, where no cone takes it
};

TEST(SpeakerVoiceHeard, EachVoiceSoundsAsItsDesign) {
  const PulseServer server;
  if (!server.running()) GTEST_SKIP() << "no PulseAudio server: " << server.failure();
  const VoiceCase cases[] = {
      {"clean", 440.000, -9.5, 0},
      {"pc", 439.964, -18.3, 0},
      {"pc-raw", 439.964, -9.5, 0.2 / 99},
  };
  for (const VoiceCase& c : cases) {
    std::string why;
    const std::optional<VoiceHeard> heard = hearVoice(server, c.voice, why);
    ASSERT_TRUE(heard) << c.voice << ": " << why;
    EXPECT_NEAR(heard->pitch440, c.pitch440, 0.01) << c.voice;
    EXPECT_NEAR(heard->thirdHarmonicDb, c.thirdHarmonicDb, 1.0) << c.voice;
    EXPECT_NEAR(heard->offset12k, c.offset12k, 0.0005) << c.voice;
  }
}

}  // namespace
}  // namespace tunedeck::audio_testing
