// The built handbook and information page in a pseudo-terminal: they page
// and wait as a user expects and give the terminal back as they found it.

#include <termios.h>

#include <gtest/gtest.h>

#include "base/program_paths.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::pty {
namespace {

constexpr milliseconds kTimeout{10'000};

LaunchOptions helper(const std::string& name) {
  LaunchOptions options;
  // The test program lives in <build>/tests, so this is the build tree's helper folder.
  options.program = helperCommandDirectory() / name;
  return options;
}

void expectTerminalGivenBack(PtySession& session) {
  termios settings{};
  ASSERT_EQ(tcgetattr(session.masterFd(), &settings), 0);
  EXPECT_TRUE(settings.c_lflag & ICANON) << "line editing is back";
  EXPECT_TRUE(settings.c_lflag & ECHO) << "echo is back";
  EXPECT_TRUE(session.cursorVisible());
}

TEST(HandbookEndToEnd, PagesOnAndBackAndQuits) {
  PtySession session(helper("handbook.com"));
  ASSERT_TRUE(session.waitForText(1, 1, " TUNEDECK handbook - Welcome", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.rowContains(25, "q/Esc: back to TUNEDECK"));
  session.send(" ");
  ASSERT_TRUE(session.waitForText(1, 1, " TUNEDECK handbook - Audition", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.rowContains(1, "page 2 of"));
  session.send("\x1b[5~");
  ASSERT_TRUE(session.waitForText(1, 1, " TUNEDECK handbook - Welcome", kTimeout)) << session.screenText();
  session.send("\x1b[6~");
  ASSERT_TRUE(session.waitForText(1, 1, " TUNEDECK handbook - Audition", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.running());
  session.send("q");
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
  expectTerminalGivenBack(session);
}

TEST(HandbookEndToEnd, EscAloneQuits) {
  PtySession session(helper("handbook.com"));
  ASSERT_TRUE(session.waitForText(1, 1, " TUNEDECK handbook", kTimeout)) << session.screenText();
  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
}

TEST(InfopageEndToEnd, WaitsForAnyKey) {
  PtySession session(helper("infopage.exe"));
  ASSERT_TRUE(session.waitForTextAnywhere("Press any key to return to TUNEDECK.", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.waitForTextAnywhere("version", kTimeout));
  EXPECT_TRUE(session.waitForTextAnywhere("Free software under the", kTimeout));
  EXPECT_TRUE(session.waitForTextAnywhere("MIT licence: you may use, study, share and change it", kTimeout));
  // Where the songs are, as the launchers choose it; the page still fits, its top rule on row 2.
  EXPECT_TRUE(
      session.waitForTextAnywhere("Songs are kept in the folder TUNEDECK is started in; from the desktop", kTimeout));
  EXPECT_TRUE(
      session.waitForTextAnywhere("in TUNEDECK in your music folder (xdg-user-dir MUSIC, else ~/Music).", kTimeout));
  // And where the preferences are.
  EXPECT_TRUE(session.waitForTextAnywhere("Preferences are kept in ~/.config/tunedeck/tunedeck.conf.", kTimeout));
  EXPECT_TRUE(session.waitForText(2, 4, "=====", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.running());
  session.send("x");
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
  expectTerminalGivenBack(session);
}

// The pages go on the alternate screen: what the terminal showed before is
// there again afterwards, and nothing of them reaches the scrollback.
TEST(HelpersEndToEnd, PagesLeaveNoTraceOnTheScreenBeneath) {
  const struct {
    const char* helper;
    const char* shows;
    const char* leave;
  } cases[] = {
      {"handbook.com", " TUNEDECK handbook - Welcome", "q"},
      {"infopage.exe", "Press any key to return to TUNEDECK.", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "printf 'the shell was here'; \"$0\"", (helperCommandDirectory() / c.helper).string()};
    PtySession session(options);
    ASSERT_TRUE(session.waitForTextAnywhere(c.shows, kTimeout)) << session.screenText();
    EXPECT_TRUE(session.alternateScreen());
    session.send(c.leave);
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
    EXPECT_FALSE(session.alternateScreen());
    EXPECT_TRUE(session.rowContains(1, "the shell was here")) << session.screenText();
    expectTerminalGivenBack(session);
  }
}

}  // namespace
}  // namespace tunedeck::pty
