#include "playback/playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "console/testing/test_backend.h"
#include "shell/testing/shell_rig.h"
#include "songfile/song_file.h"
#include "music/testing/heard_tones.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::readBytes;
using testing::writeBytes;

// The falling buzz of the missing-file recovery, as it is heard.
std::vector<HeardTone> buzz() {
  std::vector<HeardTone> tones;
  // Nine tones from 140 down to 76 Hz. 140 Hz comes once in each buzz, which is what buzzCount
  // relies on.
  for (int frequency = 140; frequency >= 76; frequency -= 8) tones.push_back({frequency, 0.6});
  tones.push_back({70, 8});
  return tones;
}

std::vector<HeardTone> concat(std::vector<HeardTone> a, const std::vector<HeardTone>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keeps the presented screens that show the playing line or the recovery's
// message: both are covered again before the session ends.
class PlayingLineBackend : public TestBackend {
 public:
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override {
    TestBackend::present(screen, palette, phase);
    // Columns 22-44 hold the 23 characters of the caption and stop just before the name, so the
    // match does not depend on the file.
    if (screen.rowCodes(19, 22, 44) == " Now Playing File......") playingScreens.push_back(screen);
    if (screen.rowCodes(19, 23, 58) == "  BAD FILE MODE OR FILE NOT FOUND!  ") messageScreens.push_back(screen);
  }
  // Copies in the order of presentation, possibly several of the same state; front() is the first
  // appearance.
  std::vector<Screen> playingScreens;
  std::vector<Screen> messageScreens;
};

// The next whole second after the present time, for the next scripted song.
seconds nextSecond(TestBackend& backend) { return std::chrono::duration_cast<seconds>(backend.now()) + seconds(1); }

class PlaybackTest : public ::testing::Test, public testing::ShellRigOn<PlayingLineBackend> {
 protected:
  PlaybackTest() : ShellRigOn(testing::RigFolder::Fresh) {}
  void SetUp() override {
    std::filesystem::create_directories(folder() / "shipped");
    setShippedSongsFolder(folder() / "shipped");
    for (int i = 0; i < kSongTitleCount; ++i)
      shell.state.songTitles[static_cast<std::size_t>(i)] = "Title " + std::to_string(10 + i) + "  ";
  }

  // Types a name and Enter into the prompt at the given time.
  void chooseSongAt(seconds when, std::string_view name) {
    // Keys come 10 ms apart, so the Enter after "tune" arrives 40 ms after the given time. A key
    // meant for the song has to be timed later than that, or the prompt gets it.
    Nanos t = when;
    for (const char c : name) {
      backend.pressKeyAt(t, std::string(1, c));
      t += milliseconds(10);
    }
    backend.pressKeyAt(t, "\r");
  }

  // The whole script must be in place before this call. A wait with no key left throws, so a
  // missing Esc fails the test instead of hanging it.
  void runToEnd() { ASSERT_NO_THROW(runPlayback(shell)) << "playback waited for a key the script does not send"; }

  int buzzCount() const {
    int count = 0;
    for (const ScheduledTone& tone : audio.tones()) count += tone.frequency == 140 ? 1 : 0;
    return count;
  }
};

const std::string kEsc = "\x1b";

TEST_F(PlaybackTest, EscInTheFirstPromptEndsWithoutOpeningAnything) {
  backend.pressKeyAt(milliseconds(10), kEsc);
  runToEnd();
  EXPECT_EQ(shell.state.currentMode, Mode::Playback);
  EXPECT_EQ(shell.state.recoveryInForce, Recovery::MissingFile);
  EXPECT_TRUE(audio.tones().empty());
  // The empty name ends the session before anything is opened, so the recovery has no cause to
  // bring in the fallback song.
  EXPECT_FALSE(std::filesystem::exists("DEFAULT.sng"));
  EXPECT_TRUE(backend.playingScreens.empty());
}

TEST_F(PlaybackTest, NotesAndRestsWithTheirQuarterGaps) {
  writeBytes("tune.sng", "55,8,9\r\n0,8,9\r\n");
  chooseSongAt(seconds(0), "tune");
  // The song's 22.5 ticks last about 1.2 s, so this Esc answers the second prompt and cuts
  // nothing.
  backend.pressKeyAt(seconds(10), kEsc);
  runToEnd();
  // Each record of 9 ticks is followed by 9 / 4 = 2.25 silent ticks, a rest as well as a note.
  expectHeard(audio, {{440, 9}, {0, 2.25}, {0, 9}, {0, 2.25}});
}

TEST_F(PlaybackTest, JoinedStepsHaveNoGapAndZeroLengthSoundsNothing) {
  struct Case {
    const char* name;
    std::string song;
    std::vector<HeardTone> expected;
  };
  // The gap is left out for exactly one tick only, so the 9-tick rest after the joined steps has
  // one again.
  const Case cases[] = {
      {"one-tick steps join", "55,8,1\r\n55,8,1\r\n0,8,9\r\n", {{440, 1}, {440, 1}, {0, 9}, {0, 2.25}}},
      {"zero length is silent", "0,0,0\r\n55,8,9\r\n", {{440, 9}, {0, 2.25}}},
      {"empty file plays nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio.clear();
    writeBytes("tune.sng", c.song);
    chooseSongAt(nextSecond(backend), "tune");
    // Counted from the last key of the name, since the clock does not return to 0 between cases.
    backend.pressKeyAt(backend.lastScriptedTime() + seconds(10), kEsc);
    runToEnd();
    expectHeard(audio, c.expected);
  }
}

TEST_F(PlaybackTest, TempoKeysActOnTheNextRecordOneKeyPerRecord) {
  writeBytes("tune.sng", "55,8,9\r\n55,8,9\r\n55,8,9\r\n55,8,9\r\n55,8,9\r\n");
  // The first note sounds for 9 ticks, about 495 ms. The call for its gap returns when the note
  // ends, and only then is the keyboard looked at again, so keys typed from 200 ms on wait for the
  // second record.
  chooseSongAt(seconds(0), "tune");
  // All three arrive while the first note sounds; each later record takes one.
  backend.pressKeyAt(milliseconds(200), ".");
  backend.pressKeyAt(milliseconds(210), ".");
  backend.pressKeyAt(milliseconds(220), ".");
  backend.pressKeyAt(seconds(20), kEsc);
  runToEnd();
  // The tempo falls to 0.9, 0.81 and 0.729, so 9 ticks become 8.1, 7.29 and 6.561. The fifth
  // record finds no key and keeps the tempo. The gap follows the scaled length: 8.1 / 4 = 2.025.
  expectHeard(audio, {{440, 9},
                      {0, 2.25},
                      {440, 8.1},
                      {0, 2.025},
                      {440, 7.29},
                      {0, 1.8225},
                      {440, 6.561},
                      {0, 1.64025},
                      {440, 6.561},
                      {0, 1.64025}});
}

TEST_F(PlaybackTest, SlowerThenSpaceAndEverySongStartsAtTempoOne) {
  writeBytes("tune.sng", "55,8,9\r\n55,8,9\r\n55,8,9\r\n");
  writeBytes("last.sng", "55,8,9\r\n");
  chooseSongAt(seconds(0), "tune");
  // Taken before the second record, which then lasts 9 x 1.11111 = 9.99999 ticks; the space is
  // taken before the third.
  backend.pressKeyAt(milliseconds(200), ",");
  backend.pressKeyAt(milliseconds(210), " ");
  // The second song ends slower; the third starts at the normal tempo again.
  chooseSongAt(seconds(5), "tune");
  backend.pressKeyAt(seconds(5) + milliseconds(300), ",");
  chooseSongAt(seconds(10), "last");
  backend.pressKeyAt(seconds(20), kEsc);
  runToEnd();
  const std::vector<HeardTone> spaceRestores = {{440, 9}, {0, 2.25}, {440, 9.99999}, {0, 2.5}, {440, 9}, {0, 2.25}};
  const std::vector<HeardTone> endsSlower = {{440, 9}, {0, 2.25}, {440, 9.99999}, {0, 2.5}, {440, 9.99999}, {0, 2.5}};
  // The last song shows the reset: with the tempo carried over, its 9 ticks would be 9.99999.
  expectHeard(audio, concat(concat(spaceRestores, endsSlower), {{440, 9}, {0, 2.25}}));
}

TEST_F(PlaybackTest, EscDuringTheSongStopsItAndEndsTheActivity) {
  writeBytes("tune.sng", "55,8,9\r\n55,8,9\r\n55,8,9\r\n55,8,9\r\n");
  chooseSongAt(seconds(0), "tune");
  backend.pressKeyAt(milliseconds(200), ".");
  // Each look takes one key: the "." goes to the second record and this Esc is seen before the
  // third. The second record therefore still sounds in full, with its gap.
  backend.pressKeyAt(milliseconds(210), kEsc);
  runToEnd();
  expectHeard(audio, {{440, 9}, {0, 2.25}, {440, 8.1}, {0, 2.025}});
  // The centre is cleared again: no prompt box or playing line is left on row 19.
  EXPECT_EQ(console.screen().at(19, 45).background, 0);
  EXPECT_NE(console.screen().rowCodes(19, 22, 44), " Now Playing File......");

  // The next Playback starts at tempo 1.
  audio.clear();
  chooseSongAt(seconds(10), "tune");
  backend.pressKeyAt(milliseconds(200) + seconds(10), kEsc);
  runToEnd();
  expectHeard(audio, {{440, 9}, {0, 2.25}});
}

TEST_F(PlaybackTest, PlayingLineShowsTheBlinkingName) {
  writeBytes("tune.sng", "55,8,9\r\n");
  chooseSongAt(seconds(0), "tune");
  backend.pressKeyAt(seconds(10), kEsc);
  runToEnd();
  ASSERT_FALSE(backend.playingScreens.empty());
  const Screen& screen = backend.playingScreens.front();
  EXPECT_EQ(screen.rowCodes(19, 22, 60), " Now Playing File......tune.sng        ");
  EXPECT_EQ(screen.at(19, 22), (Cell{' ', 1, 6, false}));
  EXPECT_EQ(screen.at(19, 44), (Cell{'.', 1, 6, false}));
  // The name is printed in colour 28, which is 12 plus 16 for blinking; the cell holds the two
  // separately.
  EXPECT_EQ(screen.at(19, 45), (Cell{'t', 12, 6, true}));
  EXPECT_EQ(screen.at(19, 52), (Cell{'g', 12, 6, true}));
  // The name ends at column 52. The blanks printed before it keep the caption's colours up to
  // column 60.
  EXPECT_EQ(screen.at(19, 60), (Cell{' ', 1, 6, false}));
  // The rest of the prompt's box stays while the song plays.
  EXPECT_EQ(screen.at(18, 20).background, 6);
}

// A song dropped on the window at the Main menu: one of the folder's plays
// by its name, as --play would; one of another folder (or with a name the
// field cannot hold) plays from its path, its name on the playing line.
TEST_F(PlaybackTest, ADroppedSongPlaysFromItsFolderOrItsPath) {
  std::filesystem::create_directories(folder() / "elsewhere");
  writeBytes("tune.sng", "55,8,9\r\n");
  writeBytes("elsewhere/tune.sng", "0,8,1\r\n49,8,1\r\n");
  writeBytes("elsewhere/Far Away.sng", "62,8,1\r\n");
  const struct {
    const char* name;
    std::string path;
    std::vector<HeardTone> heard;
    const char* playing;
  } cases[] = {
      {"the folder's song", (folder() / "tune.sng").string(), {{440, 9}, {0, 2.25}}, "tune.sng        "},
      {"another folder's", (folder() / "elsewhere" / "tune.sng").string(), {{0, 1}, {392, 1}}, "tune.sng        "},
      {"a name too long for the field",
       (folder() / "elsewhere" / "Far Away.sng").string(),
       {{496, 1}},
       "Far Away.sng    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio.clear();
    backend.playingScreens.clear();
    backend.pressKeyAt(backend.lastScriptedTime() + seconds(10), kEsc);
    ASSERT_NO_THROW(runPlaybackOfFile(shell, c.path));
    expectHeard(audio, c.heard);
    ASSERT_FALSE(backend.playingScreens.empty());
    const Screen& screen = backend.playingScreens.front();
    EXPECT_EQ(screen.rowCodes(19, 45, 60), c.playing);
    EXPECT_EQ(shell.state.currentFile, "") << "Esc in the next prompt";
  }
}

// A dropped song gone before it was opened brings the recovery, as a name does.
TEST_F(PlaybackTest, ADroppedSongThatIsGoneFallsBackToDefaultSong) {
  backend.pressKeyAt(seconds(1), " ");  // the key the message waits for
  backend.pressKeyAt(seconds(10), kEsc);
  ASSERT_NO_THROW(runPlaybackOfFile(shell, (folder() / "gone" / "tune.sng").string()));
  ASSERT_FALSE(backend.messageScreens.empty());
  ASSERT_FALSE(backend.playingScreens.empty());
  EXPECT_EQ(backend.playingScreens.front().rowCodes(19, 45, 60), "DEFAULT.sng     ");
  EXPECT_EQ(readBytes(folder() / "DEFAULT.sng"), "0,0,0\r\n");
}

TEST_F(PlaybackTest, MissingFileFallsBackToDefaultSong) {
  chooseSongAt(seconds(0), "nosuch");
  backend.pressKeyAt(seconds(3), "x");  // the key the message waits for
  backend.pressKeyAt(seconds(10), kEsc);
  runToEnd();
  // The buzz, then the silent record of the fallback, which sounds nothing.
  expectHeard(audio, buzz());
  EXPECT_EQ(readBytes("DEFAULT.sng"), "0,0,0\r\n");
  // The name was DEFAULT.sng while the fallback played, as the playing line shows; Esc in the next
  // prompt emptied it.
  EXPECT_EQ(shell.state.currentFile, "");
  ASSERT_FALSE(backend.playingScreens.empty());
  EXPECT_EQ(backend.playingScreens.front().rowCodes(19, 45, 55), "DEFAULT.sng");
  ASSERT_FALSE(backend.messageScreens.empty());
  EXPECT_EQ(backend.messageScreens.front().at(19, 23), (Cell{' ', 4, 1, true}));
  EXPECT_EQ(backend.messageScreens.front().at(19, 25), (Cell{'B', 4, 1, true}));
}

TEST_F(PlaybackTest, FailureInTheMiddleEndsTheSongOnceAndAsksAgain) {
  struct Case {
    const char* name;
    std::string song;
  };
  // 1E+39 is beyond the largest single-precision number, about 3.4E+38. Where a good third record
  // follows, it must stay unheard, because a failure ends the song.
  const Case cases[] = {
      {"record cut short at the end", "55,8,9\r\n55,8\r\n"},
      {"number out of range", "55,8,9\r\n1E+39,8,9\r\n55,8,9\r\n"},
      {"tone refused", "55,8,9\r\n2,8,9\r\n55,8,9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio.clear();
    writeBytes("tune.sng", c.song);
    const seconds start = nextSecond(backend);
    chooseSongAt(start, "tune");
    backend.pressKeyAt(start + seconds(3), "x");  // for the message
    backend.pressKeyAt(start + seconds(10), kEsc);
    runToEnd();
    expectHeard(audio, concat({{440, 9}, {0, 2.25}}, buzz()));
    // A second buzz would mean that playing went on after the first failure and failed again.
    EXPECT_EQ(buzzCount(), 1);
    EXPECT_TRUE(backend.scriptDone()) << "the prompt did not come back for the Esc";
  }
}

TEST(TempoKeys, FactorsInSinglePrecisionWithoutLimits) {
  struct Case {
    const char* keys;
    float expected;
  };
  // Each step is rounded to single precision; a double tempo would end 0.728999972.
  const Case cases[] = {
      {".", 0.899999976F}, {"..", 0.809999943F}, {"...", 0.728999913F}, {".,", 0.999998927F},
      {",", 1.11110997F},  {",x", 1.11110997F},  {"... ", 1.0F},        {"q", 1.0F},
  };
  for (const Case& c : cases) {
    float tempo = 1;
    for (const char key : std::string_view(c.keys)) tempo = tempoAfterKey(tempo, std::string(1, key));
    // Compared exactly, because the rounding itself is under test: "." then "," ends at
    // 0.999998927, not at 1.
    EXPECT_EQ(tempo, c.expected) << c.keys;
  }
  float tempo = 1;
  // 0.9 to the power 400 is about 5E-19, and 1.11111 to the power 400 about 2E+18; a float can
  // hold both.
  for (int i = 0; i < 400; ++i) tempo = tempoAfterKey(tempo, ".");
  EXPECT_LT(tempo, 1e-15F) << "no lower limit";
  tempo = 1;
  for (int i = 0; i < 400; ++i) tempo = tempoAfterKey(tempo, ",");
  EXPECT_GT(tempo, 1e15F) << "no upper limit";
  EXPECT_EQ(tempoAfterKey(1, extendedKey(52)), 1.0F) << "an extended key is no tempo key";
}

}  // namespace
}  // namespace tunedeck
