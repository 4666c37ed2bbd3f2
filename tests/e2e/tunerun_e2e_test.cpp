// The built tunerun in a pseudo-terminal: a good song plays to its end, a
// missing one shows the error screen and ends with status 1 after a key.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/screen.h"
#include "shell/testing/palette_colours.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::pty {
namespace {

constexpr milliseconds kTimeout{10'000};

// Each test gets a folder of its own, named after the test, so tests that run side by side do not
// see each other's songs. It is also the program's working folder.
class TunerunEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tunerun_e2e_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run cut off before TearDown leaves its folder behind, and an old song in it could change
    // the result. Removing a folder that does not exist is no error.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  LaunchOptions tunerun(std::vector<std::string> arguments) const {
    LaunchOptions options;
    options.program = builtProgram("tunerun");
    options.arguments = std::move(arguments);
    options.workingFolder = folder_;
    return options;
  }

  std::filesystem::path folder_;
};

TEST_F(TunerunEndToEnd, GoodSongPlaysToItsEnd) {
  // The unnamed stream is closed at the end of this statement, so both records are in the file
  // before the program starts. Binary mode leaves the line ends as written.
  std::ofstream(folder_ / "mysong.sng", std::ios::binary) << "55,8,2\r\n0,8,2\r\n";
  PtySession session(tunerun({"mysong.sng"}));
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0)) << session.screenText();
  // The whole output is searched, not just the last screen, so an error message that was shown and
  // then cleared is still found.
  EXPECT_EQ(session.output().find("BAD FILE"), std::string::npos);
  EXPECT_FALSE(session.alternateScreen()) << "the terminal is given back";
}

TEST_F(TunerunEndToEnd, MissingSongShowsTheErrorScreenUntilAKey) {
  PtySession session(tunerun({"nosuch.sng"}));
  // The message blinks: wait for its shown phase.
  ASSERT_TRUE(session.waitForText(11, 23, " BAD FILE MODE OR FILE NOT FOUND! ", kTimeout)) << session.screenText();
  // Both end columns count: 22 to 57 is 36 cells, the exact length of this text.
  EXPECT_EQ(session.rowText(13, 22, 57), "You must enter a legitimate songfile");
  EXPECT_EQ(session.rowText(14, 22, 56), "Example: TUNERUN MYSONG.SNG [ENTER]");
  EXPECT_NE(session.rowText(25, 22, 22), " ");
  EXPECT_NE(session.rowText(25, 58, 58), " ");
  EXPECT_EQ(session.rowText(25, 59, 80), std::string(22, ' '));
  // Default palette: light green on blue, light grey on black.
  EXPECT_EQ(session.cell(11, 24).foreground, testing::defaultColour(10));
  EXPECT_EQ(session.cell(11, 24).background, testing::defaultColour(1));
  EXPECT_EQ(session.cell(13, 22).foreground, testing::defaultColour(7));
  EXPECT_EQ(session.cell(13, 22).background, testing::defaultColour(0));
  // Has to come before the key is sent: a program that ended by itself with status 1 would
  // otherwise pass as well.
  EXPECT_TRUE(session.running()) << "it waits for a key";

  session.send("x");
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(1));
  EXPECT_FALSE(session.alternateScreen());
}

// The error message blinks unless the user asked for a steady screen: seen
// over a second and a half (three blink phases), it then never goes away.
TEST_F(TunerunEndToEnd, NoBlinkKeepsTheBlinkingMessageSteady) {
  // The last case sets the option against the variable: the option must win.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* blinkSetting;  // TUNEDECK_BLINK, nullptr to leave it unset
    bool steady;
  } cases[] = {
      {"blinking", {"nosuch.sng"}, nullptr, false},
      {"--no-blink", {"--no-blink", "nosuch.sng"}, nullptr, true},
      {"TUNEDECK_BLINK=off", {"nosuch.sng"}, "off", true},
      {"--no-blink over TUNEDECK_BLINK=on", {"--no-blink", "nosuch.sng"}, "on", true},
  };
  for (const auto& c : cases) {
    LaunchOptions options = tunerun(c.arguments);
    if (c.blinkSetting) options.environment.emplace_back("TUNEDECK_BLINK", c.blinkSetting);
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(11, 23, " BAD FILE MODE OR FILE NOT FOUND! ", kTimeout)) << c.name;
    bool alwaysShown = true;
    const auto until = std::chrono::steady_clock::now() + milliseconds(1'500);
    while (std::chrono::steady_clock::now() < until) {
      // The condition never holds, so this just lets up to 40 ms pass between two looks at the
      // message.
      session.waitUntil([] { return false; }, milliseconds(40));
      // One look without the message makes this false for good, so a blinking message has to be
      // caught hidden just once.
      alwaysShown = alwaysShown && session.rowText(11, 23, 56) == " BAD FILE MODE OR FILE NOT FOUND! ";
    }
    EXPECT_EQ(alwaysShown, c.steady) << c.name;
    EXPECT_EQ(session.cell(11, 24).foreground, testing::defaultColour(10)) << c.name << ": in its own colour";
    session.send("x");
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(1)) << c.name;
  }
}

// In a terminal the statuses are those without one, and what failed is left
// on the terminal in one line once the screen is given back; blank lines
// after the last record are no record; TERM=dumb plays without a screen.
TEST_F(TunerunEndToEnd, StatusesAndTheLineLeftMatchThoseWithoutATerminal) {
  std::ofstream(folder_ / "blank.sng", std::ios::binary) << "55,8,2\r\n0,8,2\r\n\r\n";
  std::ofstream(folder_ / "cut.sng", std::ios::binary) << "55,8,2\r\n55,8\r\n";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* term;  // TERM, nullptr for the harness's xterm-256color
    bool errorScreen;
    int status;
    std::string lineLeft;  // after the screen is given back ("" none)
  } cases[] = {
      {"missing", {"nosuch.sng"}, nullptr, true, 1, "tunerun: nosuch.sng: File not found\r\n"},
      {"cut short", {"cut.sng"}, nullptr, true, 1, "tunerun: cut.sng:2: Input past end\r\n"},
      {"no song",
       {},
       nullptr,
       true,
       2,
       "tunerun: no song file named\r\nTry 'tunerun --help' for more information.\r\n"},
      {"blank last line", {"blank.sng"}, nullptr, false, 0, ""},
      {"TERM=dumb", {"blank.sng"}, "dumb", false, 0, ""},
      {"TERM=dumb, missing", {"nosuch.sng"}, "dumb", false, 1, "tunerun: nosuch.sng: File not found\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options = tunerun(c.arguments);
    if (c.term != nullptr) options.environment.emplace_back("TERM", c.term);
    PtySession session(options);
    if (c.errorScreen) {
      ASSERT_TRUE(session.waitForText(11, 23, " BAD FILE MODE OR FILE NOT FOUND! ", kTimeout)) << session.screenText();
      session.send("x");
    }
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(c.status)) << session.screenText();
    std::string output = session.output();
    // What follows the leaving of the alternate screen, if it was taken.
    const std::size_t left = output.rfind("\x1b[?1049l");
    if (left != std::string::npos) output.erase(0, left + 8);
    EXPECT_EQ(c.term == nullptr, left != std::string::npos) << "a screen only where the terminal can show one";
    EXPECT_EQ(output, c.lineLeft);
  }
}

// The song is missing too, which alone would give the error screen and status 1. Status 2 without
// a key shows that the setting is rejected instead.
TEST_F(TunerunEndToEnd, ABlinkSettingThatMeansNothingIsAUsageError) {
  LaunchOptions options = tunerun({"nosuch.sng"});
  options.environment.emplace_back("TUNEDECK_BLINK", "sometimes");
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(2));
  EXPECT_NE(session.output().find("tunerun: TUNEDECK_BLINK must be \"on\" or \"off\", not \"sometimes\""),
            std::string::npos)
      << session.output();
}

}  // namespace
}  // namespace tunedeck::pty
