#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sound/device/audio_platform.h"
#include "base/testing/error_hook_scope.h"
#include "sound/device/testing/sdl_environment.h"
#include "console/testing/test_backend.h"
#include "sound/device/silent_audio_output.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

namespace tunedeck {
namespace {

// When each call of a fixed session returned, on virtual time.
std::vector<Nanos> sessionReturnTimes(AudioOutput& output) {
  TestBackend backend;
  Console console(backend);
  ToneGenerator tones(console, output);
  std::vector<Nanos> returned;
  tones.playMusic("mb T175 O2 C2 E4 G4 A3 E8 A2 P16 O3 C2 D4 O2 G4 O3 C1 P4 mf");
  returned.push_back(console.now());
  for (int i = 0; i < 20; ++i) {
    // Every fourth pitch is 0 and the others fall, while the lengths cycle through three values: i
    // = 0 gives 0 for 0.6, i = 1 gives 136 for 1.6, i = 5 gives 120 for 2.6.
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
  const testing::ErrorHookScope hooks([&](ErrorKind kind) {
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
}

TEST(OpenAudioOutput, NoticeIsOneShortLine) {
  EXPECT_EQ(silentAudioNotice(""), "");
  const std::string notice = silentAudioNotice("No available audio device");
  EXPECT_EQ(notice, "No sound (No available audio device): playing silently.");
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

// The lines a program prints at its end come from its own output's notices,
// read after the output has gone: the opening's notice, then the last change
// told, each once.
TEST(OpenAudioOutput, NoticesAtTheEndAreTheOpeningsThenTheLastChangeEachOnce) {
  const std::string none = silentAudioNotice("the sound device did not answer within a second");
  struct Case {
    const char* name;
    std::string opening;
    std::vector<std::string> told;  // by the output, in order; no output at all when empty and `silent`
    bool silent;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"silence asked for", "", {}, true, {}},
      {"no device", none, {}, true, {none}},
      {"nothing amiss", "", {}, false, {}},
      {"grown, then lost", "", {"Sound came late", none}, false, {none}},
      {"lost at the opening and again later", none, {none}, false, {none}},
      {"lost, then grown", none, {"Sound came late"}, false, {none, "Sound came late"}},
  };
  for (const Case& c : cases) {
    std::optional<SoundNotices> notices;
    if (!c.silent) notices.emplace();
    for (const std::string& line : c.told) notices->tell(line);
    EXPECT_EQ(soundNoticesAtEnd(c.opening, notices ? &*notices : nullptr), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tunedeck
