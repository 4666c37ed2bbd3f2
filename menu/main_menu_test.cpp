#include "menu/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/dropped_songs.h"
#include "shell/furniture.h"
#include "shell/palette.h"
#include "shell/testing/screen_checks.h"
#include "shell/testing/palette_colours.h"
#include "shell/testing/shell_rig.h"
#include "base/testing/file_bytes.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

using namespace std::chrono_literals;
using testing::readBytes;

// In the order the exit sequence runs them. The list also begins with crtmode.exe, which the M key
// runs too, so tests tell the two apart by position and not by name.
const std::vector<std::string> kExitCommands{"crtmode.exe", "farewell.bat", "mode con rate = 32 delay = 1"};

// What the stub activities saw when the menu called them.
struct ActivityCall {
  std::string activity;
  Mode mode;
  Nanos time;
  std::string menuRow17;  // the menu area as the activity found it
};
// Shared by the stubs and the tests, so SetUp has to empty it or calls from an earlier test in the
// same process would be counted.
std::vector<ActivityCall> calls;

void record(const char* activity, Shell& shell) {
  // Columns 22 to 69 are 48 cells, wider than the menu box and its shadow, so any remnant of
  // either in row 17 would show.
  calls.push_back(
      {activity, shell.state.currentMode, shell.console.now(), shell.console.screen().rowCodes(17, 22, 69)});
}
void stubAudition(Shell& shell) { record("audition", shell); }
void stubRecording(Shell& shell) { record("recording", shell); }
void stubPlayback(Shell& shell) { record("playback", shell); }
void stubEditor(Shell& shell) { record("editor", shell); }

// Filled by position, so the order has to match the fields of MenuActivities: audition, recording,
// playback, editor.
const MenuActivities kStubs{stubAudition, stubRecording, stubPlayback, stubEditor};

class MainMenuTest : public ::testing::Test {
 protected:
  // Does the drawing of the program's start without its tune, so the clock is not moved on by the
  // music. The mode starts as Playback, which lets the A and R cases show a change and the others
  // show that it stayed.
  void SetUp() override {
    calls.clear();
    loadProgramPalette(rig.console);
    drawScreenFrame(rig.console);
    drawTitleBanner(rig.console);
    drawPianoDecoration(rig.console);
    shell.state.currentMode = Mode::Playback;
  }

  // The commands before the exit sequence; checks that the exit sequence came last.
  std::vector<std::string> commandsBeforeExit() {
    std::vector<std::string> commands = rig.backend.commands();
    EXPECT_GE(commands.size(), kExitCommands.size());
    // EXPECT_GE does not stop the function, so this return keeps the iterator below from being
    // moved to before the start of a short list.
    if (commands.size() < kExitCommands.size()) return commands;
    const std::vector<std::string> tail(commands.end() - static_cast<long>(kExitCommands.size()), commands.end());
    EXPECT_EQ(tail, kExitCommands);
    commands.resize(commands.size() - kExitCommands.size());
    return commands;
  }

  testing::ShellRig rig;
  // Declared after rig because members are initialised in order and this reference binds to a part
  // of it.
  Shell& shell = rig.shell;
};

// One key and the full effect expected of it. An empty activities or commands list means that
// nothing may be called or run. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits or underscores.
struct DispatchCase {
  const char* name;
  std::string key;
  std::vector<std::string> activities;
  Mode mode;  // currentMode afterwards (it starts as Playback)
  std::vector<std::string> commands;
};

class MenuDispatchTest : public MainMenuTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(MenuDispatchTest, ActsOnTheKey) {
  const DispatchCase& c = GetParam();
  // Esc follows the key under test so that the loop ends and runMainMenu returns.
  rig.backend.typeKeys({c.key, "\x1B"}, 100ms);

  EXPECT_EQ(runMainMenu(shell, kStubs), 0);

  std::vector<std::string> activities;
  for (const ActivityCall& call : calls) activities.push_back(call.activity);
  EXPECT_EQ(activities, c.activities);
  EXPECT_EQ(shell.state.currentMode, c.mode);
  EXPECT_EQ(commandsBeforeExit(), c.commands);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, MenuDispatchTest, ::testing::Values(
    DispatchCase{"UpperA", "A", {"audition"}, Mode::Audition, {}},
    DispatchCase{"LowerA", "a", {"audition"}, Mode::Audition, {}},
    DispatchCase{"UpperR", "R", {"recording"}, Mode::Record, {}},
    DispatchCase{"LowerR", "r", {"recording"}, Mode::Record, {}},
    DispatchCase{"LowerP", "p", {"playback"}, Mode::Playback, {}},
    DispatchCase{"UpperE", "E", {"editor"}, Mode::Playback, {}},
    DispatchCase{"LowerE", "e", {"editor"}, Mode::Playback, {}},
    DispatchCase{"UpperI", "I", {}, Mode::Playback, {"infopage.exe"}},
    DispatchCase{"LowerI", "i", {}, Mode::Playback, {"infopage.exe"}},
    DispatchCase{"LowerM", "m", {}, Mode::Playback, {"crtmode.exe", "handbook.com"}},
    // Extended keys whose scan codes are the codes of menu letters do nothing.
    DispatchCase{"DownArrow", extendedKey(scan::kDown), {}, Mode::Playback, {}},
    DispatchCase{"RightArrow", extendedKey(scan::kRight), {}, Mode::Playback, {}},
    DispatchCase{"F1", extendedKey(scan::kF1), {}, Mode::Playback, {}},
    DispatchCase{"OtherLetter", "x", {}, Mode::Playback, {}},
    DispatchCase{"Enter", "\r", {}, Mode::Playback, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST_F(MainMenuTest, ActivitiesStartOnAClearedMenuArea) {
  // The expected row is the eight-character background pattern repeated six times, which fills the
  // 48 recorded columns: the box is gone by the time the activity is called.
  rig.backend.typeKeys({"p", "\x1B"}, 100ms);
  runMainMenu(shell, kStubs);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].menuRow17, testing::repeatedText("\xB1\xB0 \xB0\xB1\xB2\xDB\xB2", 6));
}

// A choice made before the menu (tunedeck --start) runs as the typed key does, mode included.
TEST_F(MainMenuTest, AChoiceMadeBeforeTheMenuActsAsItsKey) {
  const struct {
    char key;
    const char* activity;
    Mode mode;
  } cases[] = {{'A', "audition", Mode::Audition},
               {'R', "recording", Mode::Record},
               {'P', "playback", Mode::Playback},
               {'E', "editor", Mode::Playback}};
  for (const auto& c : cases) {
    calls.clear();
    shell.state.currentMode = Mode::Playback;
    runMenuChoice(shell, kStubs, c.key);
    ASSERT_EQ(calls.size(), 1u) << c.key;
    EXPECT_EQ(calls[0].activity, c.activity);
    EXPECT_EQ(calls[0].mode, c.mode) << c.key;
  }
}

// An empty ActivityEntry must be tested before it is called, since calling an empty std::function
// throws. The mode is checked as well: A and R would otherwise switch it although nothing was
// started.
TEST_F(MainMenuTest, ActivitiesNotInTheBuildLeaveTheMenuAsItIs) {
  rig.backend.typeKeys({"a", "R", "p", "e", "\x1B"}, 100ms);
  EXPECT_EQ(runMainMenu(shell, MenuActivities{}), 0);
  EXPECT_EQ(shell.state.currentMode, Mode::Playback);
  EXPECT_EQ(commandsBeforeExit(), std::vector<std::string>{});
}

// The box covers rows 16 to 21 and columns 23 to 58, its blank margins included. The shadow is the
// same shape moved one row down and two columns right, so it shows in columns 59 and 60 from row
// 17 on, and in row 22 from column 25 to 60. There it recolours the background's characters and
// leaves columns 23 and 24 as they were.
TEST_F(MainMenuTest, DrawsTheBoxWithKeyLettersAndShadow) {
  const Screen before = rig.console.screen();
  Screen shown;
  rig.backend.setCommandRunner([&](const std::string&) {
    // The list already holds the command being run, so a size of 1 marks the first exit command,
    // when the box is still on display.
    if (rig.backend.commands().size() == 1) shown = rig.console.screen();
    return std::nullopt;
  });
  rig.backend.typeKeys({"\x1B"}, 100ms);
  runMainMenu(shell, kStubs);

  // The 32 line characters fill columns 25 to 56, between the corners in columns 24 and 57.
  const std::string rule(32, '\xCD');
  EXPECT_EQ(shown.rowCodes(16, 23, 60), " \xC9" + rule + "\xBB " + before.rowCodes(16, 59, 60));
  EXPECT_EQ(shown.rowCodes(17, 23, 60), " \xBA  [A]udition     [P]layback     \xBA \xB1\xB2");
  EXPECT_EQ(shown.rowCodes(18, 23, 60), " \xBA  [R]ecord       [E]ditor       \xBA \xB1\xB2");
  EXPECT_EQ(shown.rowCodes(19, 23, 60), " \xBA  [M]ini Manual  [I]nformation  \xBA \xB1\xB2");
  EXPECT_EQ(shown.rowCodes(20, 23, 60), " \xBA                 [ESC] to exit  \xBA \xB1\xB2");
  EXPECT_EQ(shown.rowCodes(21, 23, 60), " \xC8" + rule + "\xBC \xB1\xB2");
  EXPECT_EQ(shown.rowCodes(22, 23, 60),
            before.rowCodes(22, 23, 24) +
                " \xB0\xB1\xB2\xDB\xB2\xB1\xB0 \xB0\xB1\xB2\xDB\xB2\xB1\xB0 "
                "\xB0\xB1\xB2\xB0\xB1\xB2 \xB0\xB1\xB2\xDB\xB2\xB1\xB0\xB0\xB1\xB2\xB1\xB2");
  // Around the box the screen stays as it was.
  for (const int row : {15, 23}) EXPECT_EQ(shown.rowCodes(row), before.rowCodes(row)) << row;
  EXPECT_EQ(shown.at(16, 61), before.at(16, 61));
  EXPECT_EQ(shown.at(22, 61), before.at(22, 61));

  // Key letters in dark red on the box's dark yellow, the shadow dark blue on black.
  // clang-format off
  testing::expectColours(shown, {{16, 23, 1, 6}, {17, 27, 1, 6}, {17, 28, 12, 6}, {17, 29, 1, 6}, {17, 43, 12, 6},
                                 {18, 28, 12, 6}, {18, 43, 12, 6}, {19, 28, 12, 6}, {19, 43, 12, 6}, {20, 42, 1, 6},
                                 {20, 43, 12, 6}, {20, 45, 12, 6}, {20, 46, 1, 6}, {21, 58, 1, 6}, {17, 59, 0, 1},
                                 {21, 60, 0, 1}, {22, 25, 0, 1}, {22, 60, 0, 1}});
  // clang-format on
}

// The one-second wait ends at once for a key pressed during it, but a key
// already queued is read only when the second is over.
TEST_F(MainMenuTest, WaitsTheSecondOutOnlyForAKeyAlreadyQueued) {
  rig.backend.pressKeyAt(50ms, "e");
  // Passes the time to 100ms without being woken by the key at 50ms, so the menu starts with "e"
  // already in the queue.
  rig.console.waitUntil(Nanos(100ms), WakeOn::Deadline);
  // The first pass starts at 100ms and reads "e" 18 ticks later. The second pass starts then, so
  // "a" arrives 400ms into its wait and cuts it short.
  rig.backend.pressKeyAt(100ms + ticksToNanos(18) + 400ms, "a");
  rig.backend.pressKeyAt(5s, "\x1B");

  runMainMenu(shell, kStubs);

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].activity, "editor");
  EXPECT_EQ(calls[0].time, Nanos(100ms) + ticksToNanos(18));
  EXPECT_EQ(calls[1].activity, "audition");
  EXPECT_EQ(calls[1].time, Nanos(100ms) + ticksToNanos(18) + Nanos(400ms));
}

TEST_F(MainMenuTest, OutsideProgramsAreFollowedByTheProgramsOwnScreenAndColours) {
  const Screen before = rig.console.screen();
  Screen atExit;
  Palette paletteAtExit{};
  rig.backend.setCommandRunner([&](const std::string& line) -> std::optional<ErrorKind> {
    if (line == "handbook.com" || line == "infopage.exe") {
      // An outside program that changes the colours and draws over everything.
      rig.console.resetPalette();
      // Leaves a plain black screen in the default palette, so the checks below fail unless the
      // menu draws and colours the screen again.
      rig.console.setColor(7, 0);
      rig.console.cls();
    }
    // By then the list reads infopage.exe, crtmode.exe, handbook.com, crtmode.exe. The size of 4
    // picks the exit sequence's crtmode.exe and passes over the one run before the manual.
    if (line == "crtmode.exe" && rig.backend.commands().size() == 4) {
      atExit = rig.console.screen();
      paletteAtExit = rig.console.palette();
    }
    return std::nullopt;
  });
  rig.backend.typeKeys({"i", "M", "\x1B"}, 100ms);

  runMainMenu(shell, kStubs);

  EXPECT_EQ(commandsBeforeExit(), (std::vector<std::string>{"infopage.exe", "crtmode.exe", "handbook.com"}));
  EXPECT_TRUE(testing::showsColours(paletteAtExit, testing::kProgramColours));
  // These rows lie outside the box and its shadow, which take rows 16 to 22, so they must match
  // the screen from before the menu.
  for (const int row : {1, 4, 10, 13, 14, 25}) EXPECT_EQ(atExit.rowCodes(row), before.rowCodes(row)) << row;
}

TEST_F(MainMenuTest, EscClosesTheOpenSongAndRunsTheExitSequence) {
  TempWorkingFolder folder;
  ASSERT_EQ(openSongForWriting("current.sng"), Outcome::Done);
  // The song is left open on purpose: the record can be checked in the file below because the exit
  // sequence closes it.
  ASSERT_EQ(writeNoteRecord(NoteRecord{55, 8, 9}), Outcome::Done);
  Screen atFarewell;
  rig.backend.setCommandRunner([&](const std::string& line) -> std::optional<ErrorKind> {
    // Row 4 holds the title banner until the exit sequence clears the screen, so a blank row there
    // shows that the clearing came before this command.
    if (line == "farewell.bat") atFarewell = rig.console.screen();
    return std::nullopt;
  });
  rig.backend.typeKeys({"\x1B"}, 100ms);

  EXPECT_EQ(runMainMenu(shell, kStubs), 0);

  EXPECT_EQ(readBytes("current.sng"), "55,8,9\r\n");
  EXPECT_EQ(rig.backend.commands(), kExitCommands);
  // The screen was cleared before the farewell, and is blank in 7 on 0 with
  // the default palette at the end.
  EXPECT_EQ(atFarewell.rowCodes(4), std::string(80, ' '));
  EXPECT_TRUE(testing::showsColours(rig.console.palette(), testing::kDefaultColours));
  EXPECT_EQ(rig.console.screen(), Screen{});
}

TEST_F(MainMenuTest, ACommandInterpreterThatCannotStartEndsTheProgramWithoutRecovery) {
  // Each command fails to start, so the first one ends the program. No Esc is queued, as the loop
  // is left by the exception.
  rig.backend.setCommandRunner([](const std::string&) { return std::optional(ErrorKind::OutOfMemory); });
  rig.backend.typeKeys({"I"}, 100ms);
  EXPECT_THROW(runMainMenu(shell, kStubs), testing::ProgramEnded);
}

// A song dropped at the menu goes to Playback by its path, at once, on a
// cleared menu area; another file is told on row 21 over the box, which is
// not drawn over the line, until a key; the next pass draws the box again.
TEST_F(MainMenuTest, ADroppedSongPlaysAndAnythingElseIsToldUntilAKey) {
  std::vector<std::string> played;
  MenuActivities activities = kStubs;
  activities.playDropped = [&played](Shell& s, const std::string& path) {
    played.push_back(path);
    record("dropped", s);
  };
  rig.backend.dropFileAt(500ms, "/music/Tune.SNG");
  rig.backend.dropFileAt(3s, "/music/cover.jpg");
  Screen told;
  Screen after;
  rig.backend.watch([&](const Screen& screen, const Palette&, Nanos time) {
    if (time >= 5s && time < 6s) told = screen;
    if (time >= 7s && time < 8s) after = screen;
  });
  rig.backend.pressKeyAt(6s, "x");
  rig.backend.pressKeyAt(8s, "\x1B");
  EXPECT_EQ(runMainMenu(shell, activities), 0);

  EXPECT_EQ(played, std::vector<std::string>{"/music/Tune.SNG"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].time, 500ms);
  EXPECT_EQ(calls[0].menuRow17, testing::repeatedText("\xB1\xB0 \xB0\xB1\xB2\xDB\xB2", 6));
  // Two seconds after the drop the line still stands over the box.
  EXPECT_NE(told.rowCodes(21).find(" cover.jpg is no song: only .sng files open here. "), std::string::npos)
      << told.rowCodes(21);
  EXPECT_EQ(told.at(21, 40).foreground, 14);
  // The key took it away, and the box is whole again.
  EXPECT_EQ(after.rowCodes(21, 23, 25), " \xC8\xCD");
  EXPECT_EQ(after.rowCodes(21).find("cover"), std::string::npos) << after.rowCodes(21);
}

// A line another screen left over the menu area (a drop during the start-up
// tune) does not keep the menu from drawing its box.
TEST_F(MainMenuTest, ALineLeftByAnotherScreenIsDrawnOver) {
  showDropNotice(rig.console, "/music/cover.jpg", DropRefusal::NotASong);
  Screen first;
  rig.backend.watch([&first](const Screen& screen, const Palette&, Nanos time) {
    if (time < 1s) first = screen;
  });
  rig.backend.pressKeyAt(2s, "\x1B");
  runMainMenu(shell, kStubs);
  EXPECT_EQ(first.rowCodes(21, 23, 25), " \xC8\xCD");
}

}  // namespace
}  // namespace tunedeck
