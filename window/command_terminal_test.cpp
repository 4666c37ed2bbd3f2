// Outside commands on the window's pseudo-terminal: what they print ends up
// as code page 437 cells in the PC's colours, keys reach them as a terminal
// sends them, and their end is seen even while something they started in the
// background still holds the terminal.
#include "window/command_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace tunedeck {
namespace {

using Clock = std::chrono::steady_clock;

class CommandTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  // Takes the command's output as the window does, until the condition
  // holds after some output or the command ended; false on timeout.
  bool runUntil(CommandTerminal& command, const std::function<bool()>& condition) {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < giveUp) {
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, 100) || event.type != wakeEvent) continue;
      const bool ended = command.takeOutput();
      if (condition() || ended) return condition();
    }
    return false;
  }

  ShownCell cell(const CommandTerminal& command, int row, int column) {
    return command.cells()[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }

  std::string rowText(const CommandTerminal& command, int row, int last) {
    std::string text;
    for (int column = 1; column <= last; ++column) text += static_cast<char>(cell(command, row, column).code);
    return text;
  }

  Uint32 wakeEvent = SDL_RegisterEvents(1);
};

TEST_F(CommandTerminalTest, ShowsWhatTheCommandPrintsInThePcsGlyphsAndColours) {
  CommandTerminal command(wakeEvent);
  // Plain, red, reverse video, then ═ and € (which code page 437 lacks).
  ASSERT_FALSE(command.start("printf 'A\\033[31mB\\033[7mC\\033[0m\\342\\225\\220\\342\\202\\254'"));
  ASSERT_TRUE(runUntil(command, [&] { return cell(command, 1, 5).code != ' '; }));
  const ShownCell plain = cell(command, 1, 1);
  EXPECT_EQ(plain.code, 'A');
  EXPECT_EQ(plain.foreground, 0xAAAAAAu) << "light grey on black by default";
  EXPECT_EQ(plain.background, 0x000000u);
  EXPECT_EQ(cell(command, 1, 2).foreground, 0xAA0000u) << "the PC's red";
  EXPECT_EQ(cell(command, 1, 3).foreground, 0x000000u) << "reverse video";
  EXPECT_EQ(cell(command, 1, 3).background, 0xAA0000u);
  EXPECT_EQ(cell(command, 1, 4).code, 205) << "═";
  EXPECT_EQ(cell(command, 1, 5).code, '?') << "€";
  EXPECT_TRUE(cell(command, 1, 6).cursor) << "the cursor after the text";
  EXPECT_FALSE(cell(command, 1, 5).cursor);
}

TEST_F(CommandTerminalTest, AHiddenCursorIsNotShown) {
  CommandTerminal command(wakeEvent);
  ASSERT_FALSE(command.start("printf 'AB\\033[?25l'"));
  ASSERT_TRUE(runUntil(command, [&] { return cell(command, 1, 2).code == 'B'; }));
  for (const ShownCell& shown : command.cells()) EXPECT_FALSE(shown.cursor);
}

TEST_F(CommandTerminalTest, PassesTypedKeysToTheCommand) {
  CommandTerminal command(wakeEvent);
  ASSERT_FALSE(command.start("read line; printf '[%s]' \"$line\""));
  command.text("hi");
  SDL_KeyboardEvent enter{};
  enter.keysym.sym = SDLK_RETURN;
  enter.keysym.scancode = SDL_SCANCODE_RETURN;
  command.keyDown(enter);
  // The terminal echoes the line, then the command prints what it read.
  ASSERT_TRUE(runUntil(command, [&] { return rowText(command, 2, 4) == "[hi]"; })) << rowText(command, 1, 10) << "\n"
                                                                                   << rowText(command, 2, 10);
  EXPECT_EQ(rowText(command, 1, 2), "hi");
}

TEST_F(CommandTerminalTest, EndsWhenTheCommandEndsThoughItsBackgroundChildKeepsTheTerminal) {
  CommandTerminal command(wakeEvent);
  ASSERT_FALSE(command.start("sleep 30 & echo $!"));
  const auto started = Clock::now();
  bool ended = false;
  const auto giveUp = started + std::chrono::seconds(10);
  while (!ended && Clock::now() < giveUp) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) && event.type == wakeEvent) ended = command.takeOutput();
  }
  EXPECT_TRUE(ended);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  const std::string pid = rowText(command, 1, 10);
  ::kill(std::stoi(pid), SIGKILL);
}

}  // namespace
}  // namespace tunedeck
