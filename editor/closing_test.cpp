// Closing the window in the editor: with changes not yet saved the editor
// asks on row 21 and answers the keys [S], [Esc] and any other; without
// changes, and when closed a second time, the program ends at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/closing.h"
#include "editor/testing/editor_test_support.h"

namespace tunedeck::testing {
namespace {

using std::chrono::milliseconds;

const std::string kLoaded = songText({"55,8,9", "62,16,18", "0,0,4.5"});
const std::string kChanged = songText({"32.7,8,9", "62,16,18", "0,0,4.5"});
const std::string kQuestion(kUnsavedChangesQuestion);

struct CloseCase {
  const char* name;
  const char* edit;        // typed in the editor before the window is closed
  const char* answer;      // typed after it
  bool closedAgain;        // the window is closed a second time after the answer
  bool ended;              // the program ended as a closed window ends it
  const char* songOnDisk;  // song.sng afterwards
  const char* row21;       // what row 21 shows when the script has run out, if it did
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingTheWindow : public EditorTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheWindow, AsksOnlyOverUnsavedChanges) {
  const CloseCase& c = GetParam();
  writeFile("song.sng", kLoaded);
  backend.typeText("song\r");
  backend.typeText(c.edit);
  backend.closeWindowAt(backend.lastScriptedTime() + milliseconds(10));
  backend.typeText(c.answer);
  if (c.closedAgain) backend.closeWindowAt(backend.lastScriptedTime() + milliseconds(10));
  bool ended = false;
  try {
    runEditor();
  } catch (const WindowClosed&) {
    ended = true;
  }
  EXPECT_EQ(ended, c.ended);
  EXPECT_EQ(readFile("song.sng"), c.songOnDisk);
  if (c.row21) {
    EXPECT_EQ(rowText(21, 5, 65), c.row21);
  }
  EXPECT_FALSE(fileExists("default.sng"));
}

const std::string kBlankRow(61, ' ');

const CloseCase kCloseCases[] = {
    {"NothingChangedEndsAtOnce", "", "", false, true, kLoaded.c_str(), nullptr},
    {"AChangeTakenBackEndsAtOnce", "ca", "", false, true, kLoaded.c_str(), nullptr},
    {"AChangeIsAskedAbout", "c", "", false, false, kLoaded.c_str(), kQuestion.c_str()},
    {"SSavesAndEnds", "c", "s", false, true, kChanged.c_str(), nullptr},
    {"EscLeavesWithoutSaving", "c", "\x1b", false, true, kLoaded.c_str(), nullptr},
    {"AnyOtherKeyStays", "c", "x", false, false, kLoaded.c_str(), kBlankRow.c_str()},
    {"AfterStayingTheEditorsEscLeaves", "c", "x\x1b\x1b", false, false, kLoaded.c_str(), nullptr},
    {"ClosingAgainWhileAskedEndsAtOnce", "c", "", true, true, kLoaded.c_str(), nullptr},
    {"AfterStayingClosingAsksAgain", "c", "x", true, false, kLoaded.c_str(), kQuestion.c_str()},
    {"ASavedChangeEndsAtOnce", "cs", "", false, true, kChanged.c_str(), nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClosingTheWindow, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& param) { return param.param.name; });

// A new song has no name yet: [S] asks for one, as the editor's [S] does.
TEST_F(EditorTest, ClosingOverANewSongSavesItUnderTheNameAskedFor) {
  backend.typeText("\r");
  backend.typeText("c");
  backend.closeWindowAt(backend.lastScriptedTime() + milliseconds(10));
  backend.typeText("stune\r");
  EXPECT_THROW(runEditor(), WindowClosed);
  EXPECT_EQ(readFile("tune.sng").substr(0, 9), "32.7,8,9\r");
}

// Closing stops [P] as a key does, so the question does not wait for the
// rest of the song: note 2 (B in octave 4, 992 Hz) is never played.
TEST_F(EditorTest, ClosingWhilePlayingStopsThePlayAndAsks) {
  writeFile("song.sng", kLoaded);
  backend.typeText("song\r");
  backend.typeText("cp");
  backend.closeWindowAt(backend.lastScriptedTime() + milliseconds(10));
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(rowText(21, 5, 65), kQuestion);
  const std::vector<HeardTone> heard = heardTones();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), HeardTone{992, 18}), 0) << ::testing::PrintToString(heard);
}

// Closing while a help box waits for its key closes the box and asks at once.
TEST_F(EditorTest, ClosingOverAHelpBoxAsksAtOnce) {
  writeFile("song.sng", kLoaded);
  backend.typeText("song\r");
  backend.typeKeys({"c", extendedKey(scan::kF1)});
  backend.closeWindowAt(backend.lastScriptedTime() + milliseconds(10));
  EXPECT_FALSE(runEditor());
  EXPECT_EQ(rowText(21, 5, 65), kQuestion);
  EXPECT_EQ(rowText(3, 4, 8), "\xC9\xCD\xCD\xCD\xCD") << "the frame is back where the box stood";
}

}  // namespace
}  // namespace tunedeck::testing
