// The SDL output on a device that runs on the real clock: SDL's disk driver
// stands in for a sound card, so it runs here with the real-sound tests,
// alone, and not among the unit tests, which run on virtual time.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/device/sdl_audio_output.h"
#include "sound/device/testing/sdl_environment.h"
#include "sound/render/testing/wave_measures.h"

namespace tunedeck {
namespace {

// SDL's disk driver stands in for a sound card: what the callback hands it
// is the square wave of the queued tone. Runs on the real clock, briefly.
TEST(SdlAudioOutput, HandsTheDeviceTheQueuedTone) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("sdl_disk_" + std::to_string(::getpid()) + ".raw");
  {
    const SdlEnvironment environment("disk", file.c_str());
    SdlAudioOpening opening = openSdlAudioOutput({48000, 256});
    ASSERT_NE(opening.output, nullptr) << opening.failure;
    const Nanos now = steadyNow();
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
  ASSERT_GT(up.size(), 51u);
  EXPECT_NEAR(medianPeriod(up), 48.0, 0.05);
}

}  // namespace
}  // namespace tunedeck
