/*
 * Checks the panel cell by cell and the title list through the keys that scroll it. The panel test
 * draws straight to a console on a test backend. Most list tests run the real File-name prompt
 * with a scripted set of keys and then read titles, marker and colours back from the screen; the
 * last one calls the list directly. Each scripted run clears the screen and builds a new list, so
 * it starts again from title 1.
 */
#include "playback/title_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/testing/test_backend.h"
#include "shell/name_prompts.h"
#include "shell/testing/shell_rig.h"

namespace tunedeck {
namespace {

const std::string kUp = extendedKey(scan::kUp);
const std::string kDown = extendedKey(scan::kDown);

// The leading zero keeps each title at ten characters, as in " Title 01 ", which exactly fills
// columns 33-42 that shownTitles reads.
std::string titleOf(int number) {
  return " Title " + std::string(number < 10 ? "0" : "") + std::to_string(number) + " ";
}

void expectColour(const Console& console, int row, int column, int foreground, int background) {
  const Cell& cell = console.screen().at(row, column);
  EXPECT_EQ(cell.foreground, foreground) << "row " << row << " column " << column;
  EXPECT_EQ(cell.background, background) << "row " << row << " column " << column;
}

TEST(TitlePanel, BlocksScrollBarAndShadow) {
  TestBackend backend;
  Console console(backend);
  drawTitlePanel(console);
  const std::string blocks(16, '\xDB');
  EXPECT_EQ(console.screen().rowCodes(8, 31, 48), blocks + "  ");
  // Thirteen blocks fill columns 31-43, the arrow is at 44, two more blocks end the panel at 46,
  // and the shadow takes 47-48.
  EXPECT_EQ(console.screen().rowCodes(9, 31, 48), std::string(13, '\xDB') + "\x18\xDB\xDB\xB0 ");
  EXPECT_EQ(console.screen().rowCodes(12, 31, 48), blocks + "\xB0 ");
  EXPECT_EQ(console.screen().rowCodes(14, 31, 48), std::string(13, '\xDB') + "\x19\xDB\xDB\xB0 ");
  EXPECT_EQ(console.screen().rowCodes(15, 31, 48), blocks + "\xB0 ");
  EXPECT_EQ(console.screen().rowCodes(16, 31, 48), "  \xB0\xB1\xB2\xDB\xB2\xB1\xB0 \xB0\xB1\xB2\xDB\xB2\xB1\xB0 ");
  EXPECT_EQ(console.screen().at(8, 31).foreground, 6);
  EXPECT_EQ(console.screen().at(15, 46).foreground, 6);
  // Code 24 is the 0x18 that the panel prints as its up arrow; 25 below is 0x19.
  EXPECT_EQ(console.screen().at(9, 44), (Cell{24, 1, 6, false}));
  EXPECT_EQ(console.screen().at(14, 44), (Cell{25, 1, 6, false}));
  EXPECT_EQ(console.screen().at(10, 44).foreground, 4);
  EXPECT_EQ(console.screen().at(13, 44).foreground, 4);
  EXPECT_EQ(console.screen().at(16, 33), (Cell{0xB0, 0, 1, false}));
  EXPECT_EQ(console.screen().at(9, 47), (Cell{0xB0, 0, 1, false}));
  EXPECT_EQ(console.screen().at(15, 48), (Cell{' ', 0, 1, false}));
}

// The list beside the Play prompt, moved by the prompt's Up and Down keys.
class TitleListTest : public ::testing::Test {
 protected:
  // Numbered titles differ from one another, so the text on a row tells which entry of the array
  // was printed there.
  void SetUp() override {
    for (int i = 0; i < kSongTitleCount; ++i) rig.shell.state.songTitles[static_cast<std::size_t>(i)] = titleOf(i + 1);
  }

  // The Play prompt with the list beside it, on a screen no prompt draws, so
  // that untouched cells show; the script ends inside the prompt.
  void askWith(const std::vector<std::string>& keys) {
    rig.console.setColor(15, 7);
    rig.console.cls();
    // The keys are queued before the prompt starts, because the call below does not return
    // normally: it leaves by the exception once the script runs out. What the list drew stays on
    // the screen for the checks.
    rig.backend.typeKeys(keys);
    TitleList list(rig.console, rig.shell.state.songTitles);
    EXPECT_THROW(askFileName(rig.shell, 18, FileNameUse::Play, &list), ScriptEnded);
  }

  std::vector<std::string> shownTitles() const {
    std::vector<std::string> titles;
    for (int row = 9; row <= 14; ++row) titles.push_back(rig.console.screen().rowCodes(row, 33, 42));
    return titles;
  }

  // The six titles expected on the panel when the given number is at the top; titles(6) runs from
  // 6 to 11.
  static std::vector<std::string> titles(int first) {
    std::vector<std::string> list;
    for (int i = first; i < first + 6; ++i) list.push_back(titleOf(i));
    return list;
  }

  testing::ShellRig rig{testing::RigFolder::Fresh};
};

TEST_F(TitleListTest, FirstSixTitlesAndTheMarkerAtTheTop) {
  askWith({});
  EXPECT_EQ(shownTitles(), titles(1));
  EXPECT_EQ(rig.console.screen().at(10, 44).code, 0xFE);
  expectColour(rig.console, 9, 33, 11, 4);
  expectColour(rig.console, 14, 42, 11, 4);
  expectColour(rig.console, 10, 44, 6, 0);
  EXPECT_EQ(rig.console.screen().rowCodes(19, 51, 58), "\xDB       ");  // the prompt's field beside it
}

TEST_F(TitleListTest, DownScrollsToTheLastSixTitlesAndStops) {
  // Five presses go from top 1 to top 6, the last one possible; the sixth in the next run must
  // change nothing.
  askWith(std::vector<std::string>(5, kDown));
  EXPECT_EQ(shownTitles(), titles(6));
  askWith(std::vector<std::string>(6, kDown));
  EXPECT_EQ(shownTitles(), titles(6));
  // This run has a new list at top 1, so the single Up tests the stop at the upper end.
  askWith({kUp});
  EXPECT_EQ(shownTitles(), titles(1));
}

// After each key: the first title shown, and the track cells of rows 10-13,
// where the marker shows where the list was before the key.
TEST_F(TitleListTest, MarkerFollowsTheListOneKeyPressLate) {
  struct Step {
    std::string key;
    int firstTitle;
    std::string track;
  };
  // Spaces are cells not yet printed, since only the list draws here. The fourth Down starts from
  // top 4, which shares step 3 with top 3, so the list moves on to title 5 while the marker stays
  // on row 12. The first Up starts from top 6 and leaves the marker on row 13.
  const std::vector<Step> steps = {
      {kDown, 2, "\xFE   "},        {kDown, 3, "\xDB\xFE  "},       {kDown, 4, "\xDB\xDB\xFE "},
      {kDown, 5, "\xDB\xDB\xFE "},  {kDown, 6, "\xDB\xDB\xDB\xFE"}, {kDown, 6, "\xDB\xDB\xDB\xFE"},
      {kUp, 5, "\xDB\xDB\xDB\xFE"}, {kUp, 4, "\xDB\xDB\xDB\xFE"},   {kUp, 3, "\xDB\xDB\xFE\xDB"},
      {kUp, 2, "\xDB\xDB\xFE\xDB"}, {kUp, 1, "\xDB\xFE\xDB\xDB"},   {kUp, 1, "\xFE\xDB\xDB\xDB"},
  };
  std::vector<std::string> keys;
  for (const Step& step : steps) {
    // Each round replays all the keys so far from a cleared screen, so a failure names the length
    // of the shortest sequence that shows it.
    keys.push_back(step.key);
    askWith(keys);
    EXPECT_EQ(shownTitles(), titles(step.firstTitle)) << keys.size() << " keys";
    std::string track;
    for (int row = 10; row <= 13; ++row) track += static_cast<char>(rig.console.screen().at(row, 44).code);
    EXPECT_EQ(track, step.track) << keys.size() << " keys";
    // Index 0 of the track string is row 10, so an index of 2 means row 12.
    const int markerRow = 10 + static_cast<int>(step.track.find('\xFE'));
    expectColour(rig.console, markerRow, 44, 6, 0);
  }
  // After the last Up the marker is on row 10 and row 11 is track. Its background is 4 because
  // arrow sets only the foreground for track cells and keeps the background drawTitles used.
  expectColour(rig.console, 11, 44, 4, 4);
}

// Drawing the list again starts it from its first title.
TEST_F(TitleListTest, DrawStartsFromTheFirstTitle) {
  // No draw comes first: a new list already stands at title 1, so four Downs bring it to 5.
  TitleList list(rig.console, rig.shell.state.songTitles);
  for (int i = 0; i < 4; ++i) list.arrow(Arrow::Down);
  EXPECT_EQ(shownTitles(), titles(5));
  list.draw();
  EXPECT_EQ(shownTitles(), titles(1));
  // One more Down must show title 2, not 6, which proves that draw reset the position as well as
  // the picture.
  list.arrow(Arrow::Down);
  EXPECT_EQ(shownTitles(), titles(2));
}

}  // namespace
}  // namespace tunedeck
