// tunerun without a terminal, heard through a real audio server: a private
// PulseAudio with a null sink whose monitor is captured. The song's tones
// come out at their pitches with the gap between them, and SIGTERM cuts a
// sounding tone at once. Skipped, saying why, where the server cannot start.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/e2e/e2e_support.h"

namespace tunedeck::audio_testing {
namespace {

using namespace std::chrono_literals;

// Louder than this is sound; the square wave's level is about 0.2.
constexpr float kSoundLevel = 500.0f / 32768;

// A stretch of sound between silences, with its pitch from its rising zero crossings.
struct Heard {
  double startSeconds;
  double seconds;
  double hertz;
};

// Silence is a run of quiet samples of 20 ms or more: longer than the half
// period of any tone of the songs, and than a dropout of the device (which
// is not what these tests are about). The pitch is the median of its periods
// over spans of ten (for a tenth of a sample's resolution), the crossings
// counted from low to high with hysteresis, so neither a dropout nor the
// ringing of the band-limited edges around zero at a tone's ends moves it.
std::vector<Heard> heardTones(const std::vector<float>& samples) {
  std::vector<Heard> heard;
  for (const SampleRange& part : soundingParts(samples, kCaptureRate / 50, kSoundLevel)) {
    const double period = medianPeriod(risingCrossings(samples, part.first, part.end, kSoundLevel), 10);
    heard.push_back({static_cast<double>(part.first) / kCaptureRate, part.seconds(kCaptureRate),
                     period > 0 ? kCaptureRate / period : 0});
  }
  return heard;
}

std::string describe(const std::vector<Heard>& heard) {
  std::string text;
  for (const Heard& h : heard) {
    text += "\n  at " + std::to_string(h.startSeconds) + " s for " + std::to_string(h.seconds) + " s, " +
            std::to_string(h.hertz) + " Hz";
  }
  return text;
}

class TunerunSound : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    server_ = std::make_unique<PulseServer>();
    if (!server_->running()) GTEST_SKIP() << "no PulseAudio server: " << server_->failure();
    capture_ = std::make_unique<MonitorCapture>(*server_);
    if (!capture_->waitUntilStreaming(10s) || !captureGrowsBy(200ms, 10s)) {
      GTEST_SKIP() << "the capture of the null sink did not start";
    }
  }

  void TearDown() override {
    capture_.reset();
    server_.reset();
    ProgramTest::TearDown();
  }

  // Waits until the capture holds `length` more of sound time than now.
  bool captureGrowsBy(std::chrono::milliseconds length, std::chrono::milliseconds patience) {
    const std::size_t target = capture_->sampleCount() + static_cast<std::size_t>(length.count()) * kCaptureRate / 1000;
    const auto until = std::chrono::steady_clock::now() + patience;
    while (capture_->sampleCount() < target) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  std::vector<float> heardSoFar() { return capture_->snapshot().samples; }

  bool somethingHeard() {
    const std::vector<float> samples = heardSoFar();
    return firstLoudFrom(samples, 0, kSoundLevel) < samples.size();
  }

  // tunerun on the song, without a terminal, sounding through the test's server.
  ChildProcess startTunerun(const std::string& song) {
    return ChildProcess({pty::builtProgram("tunerun").string(), (folder_ / song).string()},
                        server_->clientEnvironment());
  }

  std::unique_ptr<PulseServer> server_;
  std::unique_ptr<MonitorCapture> capture_;
};

TEST_F(TunerunSound, PlaysTheTonesAndTheGapThroughTheSoundDevice) {
  // 440 Hz and 784 Hz for 9 ticks each, each followed by a quarter gap.
  writeFile("two.sng", "55,8,9\r\n49,16,9\r\n");
  ChildProcess tunerun = startTunerun("two.sng");
  const std::optional<pty::ExitStatus> status = tunerun.wait(10s);
  ASSERT_TRUE(status && status->code) << "tunerun did not end";
  EXPECT_EQ(*status, pty::exitedWith(0));
  ASSERT_TRUE(captureGrowsBy(300ms, 5s));
  const std::vector<Heard> heard = heardTones(heardSoFar());
  SCOPED_TRACE("heard:" + describe(heard));
  ASSERT_EQ(heard.size(), 2u) << "two tones apart";
  constexpr double kTone = 9 / 18.2;
  for (std::size_t i = 0; i < 2; ++i) {
    // Within 3%: half a semitone off is a wrong note; less is the stream
    // following the clock on a loaded machine, not this program's doing.
    const double hertz = i == 0 ? 440 : 784;
    EXPECT_NEAR(heard[i].hertz, hertz, 0.03 * hertz) << "tone " << i;
    EXPECT_NEAR(heard[i].seconds, kTone, 0.015) << "tone " << i;
  }
  // The gap: a quarter of 9 ticks, in the generator's 1/22-tick steps (50/22).
  EXPECT_NEAR(heard[1].startSeconds - heard[0].startSeconds - heard[0].seconds, (50.0 / 22) / 18.2, 0.015);
}

TEST_F(TunerunSound, SigtermCutsTheSoundingTone) {
  std::string song;
  for (int i = 0; i < 10; ++i) song += "55,8,36\r\n";  // two-second tones
  writeFile("long.sng", song);
  ChildProcess tunerun = startTunerun("long.sng");
  // Once the tone is heard, let it sound a little, then end the program.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!somethingHeard() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(somethingHeard()) << "no sound came";
  std::this_thread::sleep_for(300ms);
  tunerun.signal(SIGTERM);
  const std::optional<pty::ExitStatus> status = tunerun.wait(5s);
  ASSERT_TRUE(status) << "tunerun did not end";
  EXPECT_EQ(*status, pty::killedBy(SIGTERM));
  // Listen on for longer than the sound could last if it had not been cut.
  ASSERT_TRUE(captureGrowsBy(800ms, 5s));
  const std::vector<float> samples = heardSoFar();
  const std::vector<Heard> heard = heardTones(samples);
  ASSERT_FALSE(heard.empty());
  const Heard& last = heard.back();
  EXPECT_GE(last.seconds, 0.25) << "the tone sounded before the signal";
  EXPECT_LT(last.seconds, 1.5) << "a two-second tone was cut";
  const double silentAfter = static_cast<double>(samples.size()) / kCaptureRate - last.startSeconds - last.seconds;
  EXPECT_GT(silentAfter, 0.6) << "the sound stopped with the program";
}

}  // namespace
}  // namespace tunedeck::audio_testing
