#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sound/device/audio_platform.h"
#include "console/testing/test_backend.h"
#include "sound/device/sdl_audio_output.h"
#include "sound/device/silent_audio_output.h"
#include "sound/render/testing/wave_measures.h"
#include "sound/render/tone_renderer.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

namespace tunedeck {
namespace {

// Sets SDL's environment for one test and puts it back afterwards.
class SdlEnvironment {
 public:
  SdlEnvironment(const char* driver, const char* diskFile) {
    keep("SDL_AUDIODRIVER");
    keep("SDL_DISKAUDIOFILE");
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    if (diskFile != nullptr) ::setenv("SDL_DISKAUDIOFILE", diskFile, 1);
  }
  ~SdlEnvironment() {
    for (const auto& [name, value] : kept_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  SdlEnvironment(const SdlEnvironment&) = delete;
  SdlEnvironment& operator=(const SdlEnvironment&) = delete;

 private:
  void keep(const char* name) {
    const char* value = std::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// When each call of a fixed session returned, on virtual time.
std::vector<Nanos> sessionReturnTimes(AudioOutput& output) {
  TestBackend backend;
  Console console(backend);
  ToneGenerator tones(console, output);
  std::vector<Nanos> returned;
  tones.playMusic("mb T175 O2 C2 E4 G4 A3 E8 A2 P16 O3 C2 D4 O2 G4 O3 C1 P4 mf");
  returned.push_back(console.now());
  for (int i = 0; i < 20; ++i) {
    alreadyReported(tones.sound(i % 4 ? 140 - 4 * i : 0, 0.6 + i % 3));
    returned.push_back(console.now());
  }
  alreadyReported(tones.sound(70, 8));
  alreadyReported(tones.sound(0, 0));
  returned.push_back(console.now());
  tones.waitUntilSilent();
  returned.push_back(console.now());
  return returned;
}

struct FallbackCase {
  const char* name;
  const char* driver;
  const char* diskFile;
  bool notice;
};

// Without a device the programs play silently on the very same schedule,
// and no failure is raised.
TEST(OpenAudioOutput, FallsBackToSilenceOnTheSameSchedule) {
  const FallbackCase cases[] = {
      {"DummyDriver", "dummy", nullptr, false},
      {"DriverThatDoesNotExist", "no-such-driver", nullptr, true},
      {"DeviceThatCannotOpen", "disk", "/nonexistent-folder/tunedeck.raw", true},
  };
  std::vector<ErrorKind> errors;
  setErrorHandler([&](ErrorKind kind) {
    errors.push_back(kind);
    return Resolution::Continue;
  });
  // A sound device's schedule: its tones handed over 50 ms ahead.
  RecordingAudioOutput recording(std::chrono::milliseconds(50));
  const std::vector<Nanos> expected = sessionReturnTimes(recording);
  for (const FallbackCase& c : cases) {
    const SdlEnvironment environment(c.driver, c.diskFile);
    const AudioOpening opening = openAudioOutput();
    ASSERT_NE(opening.output, nullptr) << c.name;
    EXPECT_NE(dynamic_cast<SilentAudioOutput*>(opening.output.get()), nullptr) << c.name;
    EXPECT_EQ(!opening.notice.empty(), c.notice) << c.name << ": " << opening.notice;
    EXPECT_EQ(sessionReturnTimes(*opening.output), expected) << c.name;
  }
  EXPECT_TRUE(errors.empty());
  setErrorHandler({});
}

TEST(OpenAudioOutput, NoticeIsOneShortLine) {
  EXPECT_EQ(silentAudioNotice(""), "");
  const std::string notice = silentAudioNotice("No available audio device");
  EXPECT_EQ(notice, "No sound (No available audio device): playing silently.");
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

// SDL's disk driver stands in for a sound card: what the callback hands it
// is the square wave of the queued tone. Runs on the real clock, briefly.
TEST(SdlAudioOutput, HandsTheDeviceTheQueuedTone) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("sdl_disk_" + std::to_string(::getpid()) + ".raw");
  {
    const SdlEnvironment environment("disk", file.c_str());
    SdlAudioOpening opening = openSdlAudioOutput({48000, 256});
    ASSERT_NE(opening.output, nullptr) << opening.failure;
    const Nanos now = std::chrono::steady_clock::now().time_since_epoch();
    opening.output->schedule({1000, now + std::chrono::milliseconds(30), now + std::chrono::milliseconds(230)});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples;
  float sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  std::filesystem::remove(file);

  const auto loud = std::count_if(samples.begin(), samples.end(), isLoud);
  EXPECT_GT(loud, 4800);  // of the 9600 samples of the tone
  // The disk driver runs fast, so the stream skips back now and then: the
  // typical cycle tells the pitch.
  const std::vector<double> up = risingCrossings(samples, 0, samples.size());
  std::vector<double> intervals;
  for (std::size_t i = 1; i < up.size(); ++i) intervals.push_back(up[i] - up[i - 1]);
  ASSERT_GT(intervals.size(), 50u);
  std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                   intervals.end());
  EXPECT_NEAR(intervals[intervals.size() / 2], 48.0, 0.05);
}

}  // namespace
}  // namespace tunedeck
