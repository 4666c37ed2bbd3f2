// What each program asks of the sound device, through its own wiring: SDL's
// disk driver stands in for a sound card and the programs log each device
// they open (TUNEDECK_SOUND_LOG). A song (tunerun, the start-up tune) opens
// the song's deep buffer from its first tone; the instrument the small one.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

class SoundWiring : public ProgramTest {
 protected:
  std::vector<std::pair<std::string, std::string>> diskDriver() const {
    return {{"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", (folder_ / "device.raw").string()},
            {"TUNEDECK_SOUND_LOG", (folder_ / "sound.log").string()}};
  }

  // The devices opened, in order, as their buffers in samples.
  std::vector<std::string> devicesOpened() const {
    std::ifstream log(folder_ / "sound.log");
    std::vector<std::string> devices;
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with("sdl device ")) devices.push_back(line.substr(11));
    }
    return devices;
  }
};

TEST_F(SoundWiring, TunerunOpensTheSongsBufferFromItsFirstTone) {
  writeFile("song.sng", "55,8,2\r\n62,8,2\r\n");
  LaunchOptions options = program("tunerun");
  options.arguments = {"song.sng"};
  options.environment = diskDriver();
  {
    PtySession session(options);
    ASSERT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
  }
  EXPECT_EQ(devicesOpened(), std::vector<std::string>{"2048 samples"});
}

// The start-up tune is a song; a key in the audition then plays live, once
// the tune's device has been let go.
TEST_F(SoundWiring, TheStartupTuneIsASongAndTheAuditionLive) {
  LaunchOptions options = program("tunedeck");
  options.environment = diskDriver();
  auto session = e2e::startAtMenu(options);
  ASSERT_TRUE(session);
  session->send("a");
  ASSERT_TRUE(session->waitForText(14, 35, "Sustain OFF", kPatience)) << session->screenText();
  session->send("f");
  session->waitUntil([this] { return devicesOpened().size() >= 2; }, kPatience);
  session->send("q");
  ASSERT_TRUE(e2e::waitForMenu(*session));
  session->send(pty::keys::kEscape);
  ASSERT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
  const std::vector<std::string> devices = devicesOpened();
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices.front(), "2048 samples") << "the start-up tune";
  EXPECT_EQ(devices.back(), "256 samples") << "the audition's key";
}

}  // namespace
}  // namespace tunedeck::e2e
