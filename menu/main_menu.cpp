#include "menu/main_menu.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/drawing.h"
#include "shell/dropped_songs.h"
#include "shell/furniture.h"
#include "shell/palette.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

// The menu box, columns 23-58 of rows 16-21, dark blue on dark yellow.
// clang-format off
constexpr std::array<std::string_view, 6> kMenuBox{
    " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB ",
    " \xBA  [A]udition     [P]layback     \xBA ",
    " \xBA  [R]ecord       [E]ditor       \xBA ",
    " \xBA  [M]ini Manual  [I]nformation  \xBA ",
    " \xBA                 [ESC] to exit  \xBA ",
    " \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC ",
};
// clang-format on
constexpr int kMenuTop = 16;
constexpr int kMenuLeft = 23;
constexpr int kMenuColour = 1;
constexpr int kMenuBackground = 6;

// The key letters stand out in dark red.
struct KeyLetter {
  int row;
  int column;
  std::string_view text;
};
constexpr int kKeyLetterColour = 12;
// clang-format off
constexpr std::array<KeyLetter, 7> kKeyLetters{{
    {17, 28, "A"}, {17, 43, "P"}, {18, 28, "R"}, {18, 43, "E"},
    {19, 28, "M"}, {19, 43, "I"}, {20, 43, "ESC"},
}};
// clang-format on

// The shadow: a pattern of shades below the box and two columns right of it.
constexpr std::string_view kMenuPattern = " \xB0\xB1\xB2\xDB\xB2\xB1\xB0";
constexpr std::string_view kShadowBreak = "\xB0\xB1\xB2\xB0\xB1\xB2";
constexpr std::string_view kShadowTail = "\xB0\xB1\xB2\xB1\xB2";
constexpr std::string_view kShadowSide = "\xB1\xB2";

// The activities: each starts on a menu area cleared back to the frame.
struct ActivityChoice {
  char key;
  Mode mode;  // Mode::None: the activity sets currentMode itself
  ActivityEntry MenuActivities::*entry;
};
constexpr std::array<ActivityChoice, 4> kActivityChoices{{
    {'A', Mode::Audition, &MenuActivities::audition},
    {'R', Mode::Record, &MenuActivities::recording},
    {'P', Mode::None, &MenuActivities::playback},
    {'E', Mode::None, &MenuActivities::editor},
}};

// The outside programs; the handbook starts on a plain 80-column display.
struct OutsideProgramChoice {
  char key;
  std::array<const char*, 2> commands;  // nullptr: no second command
};
constexpr std::array<OutsideProgramChoice, 2> kOutsideProgramChoices{{
    {'I', {"infopage.exe", nullptr}},
    {'M', {"crtmode.exe", "handbook.com"}},
}};

void drawMenuBox(Console& console) {
  console.setColor(kMenuColour, kMenuBackground);
  for (std::size_t line = 0; line < kMenuBox.size(); ++line) {
    console.locate(kMenuTop + static_cast<int>(line), kMenuLeft);
    console.printLine(kMenuBox[line]);
  }
  console.setColor(kKeyLetterColour, std::nullopt);
  for (const KeyLetter& letter : kKeyLetters) {
    console.locate(letter.row, letter.column);
    console.print(letter.text);
  }
}

void drawMenuShadow(Console& console) {
  console.setColor(0, 1);
  console.locate(22, 25);
  console.print(kMenuPattern);
  console.print(kMenuPattern);
  console.print(" ");
  console.print(kShadowBreak);
  console.printLine(std::string(kMenuPattern) + std::string(kShadowTail));
  for (int row = 17; row <= 21; ++row) {
    console.locate(row, 59);
    console.print(kShadowSide);
  }
}

// What a tidy of the folder did is told on the box's bottom row (row 21,
// between its corners: columns 25-56), a line until a key is pressed; the
// next pass draws the box again.
constexpr int kNoticeRow = kMenuTop + 5;
constexpr int kNoticeColumn = kMenuLeft + 2;
constexpr std::size_t kNoticeWidth = 32;
constexpr int kNoticeColour = 12;

void drawMenuNotice(Console& console, const std::string& notice) {
  std::string line = notice.substr(0, kNoticeWidth);
  line.insert(0, (kNoticeWidth - line.size()) / 2, ' ');
  line.resize(kNoticeWidth, ' ');
  console.setColor(kNoticeColour, kMenuBackground);
  printAt(console, kNoticeRow, kNoticeColumn, line);
}

// The outside program may have changed the display's colours and drawn over everything.
void redrawAfterOutsideProgram(Console& console) {
  loadProgramPalette(console);
  drawFurniture(console);
}

// Keys outside the tables do nothing: the next pass draws the box again.
void startActivity(Shell& shell, const MenuActivities& activities, char key) {
  for (const ActivityChoice& choice : kActivityChoices) {
    if (choice.key != key) continue;
    const ActivityEntry& entry = activities.*choice.entry;
    // An activity without an entry leaves the menu as it is.
    if (!entry) return;
    if (choice.mode != Mode::None) shell.state.currentMode = choice.mode;
    clearMenuArea(shell.console);
    entry(shell);
    return;
  }
  for (const OutsideProgramChoice& choice : kOutsideProgramChoices) {
    if (choice.key != key) continue;
    for (const char* command : choice.commands) {
      if (command != nullptr) shell.console.runCommand(command);
    }
    redrawAfterOutsideProgram(shell.console);
    return;
  }
}

// A song plays as Playback plays a song named on the command line; any other
// file is told on row 21. False where it was told.
bool actOnDrop(Shell& shell, const MenuActivities& activities, const std::string& path) {
  if (!isSongFileName(path) || !activities.playDropped) {
    showDropNotice(shell.console, path, isSongFileName(path) ? DropRefusal::NotHere : DropRefusal::NotASong);
    return false;
  }
  clearMenuArea(shell.console);
  activities.playDropped(shell, path);
  return true;
}

}  // namespace

void runMenuChoice(Shell& shell, const MenuActivities& activities, char key) { startActivity(shell, activities, key); }

int runMainMenu(Shell& shell, const MenuActivities& activities) {
  Console& console = shell.console;
  std::string notice;
  // The menu's own line over the box stays until a key: the box is not drawn over it.
  bool noticeShown = false;
  for (;;) {
    noticeShown = noticeShown && console.showingUntilKey();
    if (!noticeShown) {
      drawMenuBox(console);
      drawMenuShadow(console);
      if (notice.empty()) notice = takeFolderNotice();
      if (!notice.empty()) drawMenuNotice(console, notice);
    }
    std::optional<std::string> dropped;
    {
      const TakingDrops drops(console);
      // Waits the second out, or less when a key goes down; the key stays queued.
      console.sleepOrKey(1);
      dropped = console.takeDroppedFile();
    }
    if (dropped) {
      noticeShown = !actOnDrop(shell, activities, *dropped);
      continue;
    }
    const std::string key = upperCaseKey(console.pollKey());
    if (!key.empty()) notice.clear();
    if (key == keys::kEscape) {
      alreadyReported(closeSong());
      return exitProgram(shell);
    }
    if (key.size() == 1) startActivity(shell, activities, key[0]);
  }
}

int exitProgram(Shell& shell) {
  Console& console = shell.console;
  console.runCommand("crtmode.exe");
  console.cls();
  console.runCommand("farewell.bat");
  console.runCommand("mode con rate = 32 delay = 1");
  console.setColor(7, 0);
  console.cls();
  console.resetPalette();
  return 0;
}

}  // namespace tunedeck
