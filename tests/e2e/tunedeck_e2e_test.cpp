// The built tunedeck in a pseudo-terminal: start-up screen and tune, an
// outside program and back, and the exit sequence with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/program_paths.h"
#include "console/screen.h"
#include "shell/furniture.h"
#include "shell/testing/palette_colours.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::pty {
namespace {

// The start-up tune alone lasts about six seconds.
constexpr milliseconds kTimeout{20'000};

class TunedeckEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tunedeck_e2e_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  LaunchOptions tunedeck() const {
    LaunchOptions options;
    // The test program lives in <build>/tests, beside <build>/bin.
    options.program = executableDirectory().parent_path() / "bin" / "tunedeck";
    options.workingFolder = folder_;
    return options;
  }

  std::filesystem::path folder_;
};

TEST_F(TunedeckEndToEnd, StartsShowsTheMenuRunsAnOutsideProgramAndEnds) {
  PtySession session(tunedeck());
  ASSERT_TRUE(session.waitForText(17, 24, "\xE2\x95\x91  [A]udition", kTimeout)) << session.screenText();
  EXPECT_EQ(session.rowText(4, 25, 56), "  TUNEDECK - PC music keyboard  ");
  EXPECT_EQ(session.rowText(25, 26, 54), "(C) 2026 The TUNEDECK authors");
  // The border in the program's own colours: dark yellow on dark blue.
  EXPECT_EQ(session.cell(1, 1).foreground, testing::programColour(6));
  EXPECT_EQ(session.cell(1, 1).background, testing::programColour(0));

  session.send("i");
  ASSERT_TRUE(session.waitForTextAnywhere("Press any key to return to TUNEDECK.", kTimeout)) << session.screenText();
  session.send(" ");
  ASSERT_TRUE(session.waitForText(17, 24, "\xE2\x95\x91  [A]udition", kTimeout)) << session.screenText();
  EXPECT_EQ(session.rowText(4, 25, 56), "  TUNEDECK - PC music keyboard  ");
  EXPECT_EQ(session.cell(1, 1).background, testing::programColour(0));

  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0)) << session.screenText();
  EXPECT_FALSE(session.alternateScreen()) << "the terminal is given back";
  EXPECT_NE(session.output().find("Thank you for playing TUNEDECK"), std::string::npos);
}

// The preferences file in a config folder of the test's: its no-intro brings the Main menu without a tone
// played (SDL's disk driver would have written the tune's samples), and a
// bad line ends the program before the screen is taken, naming the line.
TEST_F(TunedeckEndToEnd, ReadsThePreferencesFile) {
  const std::filesystem::path conf = folder_ / "config" / "tunedeck" / "tunedeck.conf";
  std::filesystem::create_directories(conf.parent_path());
  const std::filesystem::path device = folder_ / "device.raw";
  LaunchOptions options = tunedeck();
  options.environment = {{"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", device.string()},
                         {"XDG_CONFIG_HOME", (folder_ / "config").string()}};

  std::ofstream(conf) << "# kept between runs\nno-intro\n";
  {
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(17, 24, "\xE2\x95\x91  [A]udition", kTimeout)) << session.screenText();
    session.send("\x1b");
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0)) << session.screenText();
  }
  std::ifstream heard(device, std::ios::binary);
  float sample = 0;
  while (heard.read(reinterpret_cast<char*>(&sample), sizeof sample)) ASSERT_EQ(sample, 0.0F) << "a tone was played";

  std::ofstream(conf) << "no-intro\nspeakr=pc\n";
  PtySession refused(options);
  EXPECT_EQ(refused.waitForExit(kTimeout), exitedWith(2));
  EXPECT_NE(refused.output().find("tunedeck: " + conf.string() + ":2: unknown preference 'speakr'"), std::string::npos)
      << refused.output();
  EXPECT_FALSE(refused.alternateScreen());
}

}  // namespace
}  // namespace tunedeck::pty
