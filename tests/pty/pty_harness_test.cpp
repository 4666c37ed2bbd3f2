/*
 * Checks the terminal harness by running small shell scripts whose drawing and ending are known
 * beforehand, and checks the code page 437 conversion against itself and a few fixed pairs. Each
 * harness test starts a session and then waits on the screen or on the program's end before it
 * inspects cells, output or status, because the program runs concurrently and its output reaches
 * the emulator through those waits.
 */
#include "tests/pty/pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace tunedeck::pty {
namespace {

constexpr milliseconds kTimeout{10'000};

// A shell stands in for a program: it draws with the sequences a full-screen
// program uses and ends in a known way.
LaunchOptions shellScript(std::string script) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", std::move(script)};
  return options;
}

TEST(PtyHarness, ReadsCellsGlyphsAndColoursBack) {
  // The doubled backslashes leave the octal escapes to the shell's printf; \342\226\210 and
  // \342\231\253 are the UTF-8 bytes of U+2588 and U+266B. The read keeps the script alive while
  // the screen is inspected.
  PtySession session(shellScript(
      "printf '\\033[?1049h\\033[?25l\\033[2;3H\\033[38;2;255;85;85;48;2;0;0;170mHi\\342\\226\\210\\342\\231\\253'; "
      "read line; exit 3"));
  ASSERT_TRUE(session.waitForText(2, 3, "Hi\u2588\u266B", kTimeout)) << session.screenText();
  EXPECT_TRUE(session.alternateScreen());
  EXPECT_FALSE(session.cursorVisible());
  const TerminalCell h = session.cell(2, 3);
  EXPECT_EQ(h.glyph, U'H');
  EXPECT_EQ(h.foreground, (Rgb{255, 85, 85}));
  EXPECT_EQ(h.background, (Rgb{0, 0, 170}));
  EXPECT_FALSE(h.defaultForeground);
  EXPECT_TRUE(session.cell(1, 1).defaultBackground);
  EXPECT_EQ(session.rowCodes(2, 3, 6), "Hi\xDB\x0E");
  EXPECT_EQ(session.rowCodes(2, 1, 2), "  ");

  session.send("done");
  session.send(keys::kEnter);
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(3));
}

TEST(PtyHarness, TerminalAnswersQueriesAsInput) {
  // The device-attributes answer arrives on the program's input, as from a real terminal.
  PtySession session(
      shellScript("stty -icanon -echo min 1; printf '\\033[c'; answer=$(dd bs=1 count=4 2>/dev/null | tr -d '\\033'); "
                  "printf 'answer=%s;' \"$answer\""));
  // dd takes exactly four bytes of the reply, ESC [ ? 1, and tr drops the ESC. The closing
  // semicolon comes from the script's own format, not from the reply.
  EXPECT_TRUE(session.waitForTextAnywhere("answer=[?1;", kTimeout)) << session.screenText();
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
}

TEST(PtyHarness, ReportsSignalsEnvironmentAndFolder) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  LaunchOptions options = shellScript("printf '%s|%s|%s|' \"$TERM\" \"$SDL_AUDIODRIVER\" \"$(pwd)\"; kill -TERM $$");
  options.workingFolder = folder;
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kTimeout), killedBy(SIGTERM));
  // Searched in the raw output rather than on the screen, where a long folder path would wrap at
  // column 80.
  EXPECT_NE(session.output().find("xterm-256color|dummy|" + folder.string() + "|"), std::string::npos)
      << session.output();
}

TEST(PtyHarness, MissingProgramExitsWith127) {
  LaunchOptions options;
  options.program = "/nonexistent/program";
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(127));
}

TEST(PtyHarness, TimesOutOnAConditionThatNeverHolds) {
  PtySession session(shellScript("read line"));
  EXPECT_FALSE(session.waitForTextAnywhere("never shown", milliseconds(200)));
  EXPECT_TRUE(session.running());
}

TEST(Cp437Glyphs, EveryCodeRoundTripsAndTheControlPicturesAreThere) {
  // Code 0 is left out because it shows a blank, and a blank converts back to 32. The counter is
  // an int since a uint8_t would wrap before reaching 256.
  for (int code = 1; code < 256; ++code) {
    const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code) << code;
  }
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {{0x0E, U'\u266B'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x7F, U'\u2302'},
                        {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xDB, U'\u2588'},
                        {0xB0, U'\u2591'}, {0x01, U'\u263A'}, {'A', U'A'},       {0x00, U' '}};
  for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.glyph) << int{c.code};
  EXPECT_EQ(unicodeToCp437(U' '), 32);
  EXPECT_FALSE(unicodeToCp437(U'\u4E00').has_value());
}

}  // namespace
}  // namespace tunedeck::pty
