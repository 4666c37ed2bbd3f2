/*
 * Runs the whole start-up against a rig that supplies timed key presses and records tones, screens
 * and commands, then checks what was shown and heard, and when. The fixture installs two hooks
 * before the program starts: one notes when the banner and the piano first appear, the other
 * copies the display as the exit begins. Since runTunedeck returns only after the menu ends, a
 * test queues its keys beforehand, with Escape last, and examines the records afterwards.
 */
#include "menu/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/furniture.h"
#include "shell/palette.h"
#include "shell/testing/screen_checks.h"
#include "shell/testing/palette_colours.h"
#include "shell/testing/shell_rig.h"
#include "menu/song_titles.h"
#include "menu/testing/shipped_titles.h"

namespace tunedeck {
namespace {

using namespace std::chrono_literals;

// Outlives a single test, so SetUp empties it; otherwise the tests that expect exactly one entry
// would also count those of an earlier test in the same process.
std::vector<Nanos> auditionTimes;
void stubAudition(Shell& shell) { auditionTimes.push_back(shell.console.now()); }

double seconds(Nanos time) { return std::chrono::duration<double>(time).count(); }

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auditionTimes.clear();
    // What the display showed when the exit sequence began.
    rig.backend.setCommandRunner([this](const std::string& line) -> std::optional<ErrorKind> {
      // Only the first command sent qualifies, so a later crtmode.exe cannot overwrite the
      // captured screen and palette.
      if (line == "crtmode.exe" && rig.backend.commands().size() == 1) {
        menuScreen = rig.console.screen();
        menuPalette = rig.console.palette();
      }
      return std::nullopt;
    });
    // When the banner and when the piano were first on display.
    rig.backend.watch([this](const Screen& screen, const Palette&, Nanos time) {
      // The empty optional marks "not seen yet": later screens that still show the banner leave
      // the first time in place.
      if (!bannerShown && screen.rowCodes(4, 25, 56) == "  TUNEDECK - PC music keyboard  ") bannerShown = time;
      if (!pianoShown && screen.at(11, 9).code == 0xDB) pianoShown = time;
    });
  }

  testing::ShellRig rig;
  Shell& shell = rig.shell;
  // Held as copies, because the program goes on with its exit after the capture.
  Screen menuScreen;
  Palette menuPalette{};
  std::optional<Nanos> bannerShown;
  std::optional<Nanos> pianoShown;
};

TEST_F(StartupTest, TheTuneSoundsBetweenBannerAndPiano) {
  // Ten seconds is past the end of the tune, so Escape reaches a menu that is already running.
  rig.backend.pressKeyAt(10s, "\x1B");
  EXPECT_EQ(runTunedeck(shell, MenuActivities{}), 0);

  std::vector<int> notes;
  for (const ScheduledTone& tone : rig.audio.tones()) {
    // Entries of frequency 0 carry no pitch; leaving them out lets the list match the ten notes of
    // the tune without its pauses P16 and P4.
    if (tone.frequency != 0) notes.push_back(tone.frequency);
  }
  EXPECT_EQ(notes, (std::vector<int>{262, 330, 392, 440, 330, 440, 523, 587, 392, 523}));
  ASSERT_TRUE(bannerShown && pianoShown);
  ASSERT_FALSE(rig.audio.tones().empty());
  EXPECT_EQ(rig.audio.tones().front().start, *bannerShown);
  // The piano comes after the last quarter pause, about six seconds on.
  EXPECT_GE(*pianoShown, rig.audio.tones().back().end);
  EXPECT_GE(*pianoShown, rig.tones.timelineEnd());
  // At T175 a whole note lasts 4 * 60 / 175 = 1.371 s. The tune's notes and pauses add up to 4.27
  // whole notes, which gives 5.86 s.
  EXPECT_NEAR(seconds(*pianoShown - *bannerShown), 5.86, 0.1);
  // The closing "mf" of the tune has to take effect, or later music would return before it has
  // sounded.
  EXPECT_EQ(rig.tones.musicMode(), MusicMode::Foreground);
}

// --no-intro: the piano and the menu come with the banner, and a song named
// on the command line starts at once too.
TEST_F(StartupTest, WithoutTheTuneTheMenuComesAtOnce) {
  rig.backend.pressKeyAt(2s, "a");
  rig.backend.pressKeyAt(3s, "\x1B");
  MenuActivities activities;
  activities.audition = stubAudition;
  std::optional<Nanos> firstStarted;
  const ActivityEntry first = [&firstStarted](Shell& s) { firstStarted = s.console.now(); };

  EXPECT_EQ(runTunedeck(shell, activities, first, StartupTune::Skipped), 0);

  EXPECT_TRUE(rig.audio.tones().empty());
  ASSERT_TRUE(bannerShown && pianoShown && firstStarted);
  EXPECT_EQ(*pianoShown, *bannerShown);
  EXPECT_EQ(*firstStarted, *bannerShown);
  // The menu reads the key as it goes down, not after a tune's six seconds.
  ASSERT_EQ(auditionTimes.size(), 1u);
  EXPECT_EQ(auditionTimes[0], Nanos(2s));
  EXPECT_TRUE(testing::showsColours(menuPalette, testing::kProgramColours));
  EXPECT_EQ(menuScreen.rowCodes(17, 23, 38), " \xBA  [A]udition  ");
}

TEST_F(StartupTest, KeysTypedDuringTheTuneWaitForTheFirstMenuPass) {
  // Both keys fall within the tune's 5.86 s and keep their order: "a" starts the audition once,
  // then Escape ends the menu.
  rig.backend.pressKeyAt(1s, "a");
  rig.backend.pressKeyAt(2s, "\x1B");
  MenuActivities activities;
  activities.audition = stubAudition;

  runTunedeck(shell, activities);

  ASSERT_EQ(auditionTimes.size(), 1u);
  ASSERT_TRUE(pianoShown);
  // Read after the first pass's full second, not during the tune.
  EXPECT_EQ(auditionTimes[0], *pianoShown + ticksToNanos(18));
  // The stub records a time and sets no mode, so this value does not come from the activity.
  EXPECT_EQ(shell.state.currentMode, Mode::Audition);
}

TEST_F(StartupTest, ShowsFrameBannerPianoAndMenuInTheProgramsColours) {
  rig.backend.pressKeyAt(8s, "\x1B");
  runTunedeck(shell, MenuActivities{});

  EXPECT_TRUE(testing::showsColours(menuPalette, testing::kProgramColours));
  const Screen& screen = menuScreen;
  EXPECT_EQ(screen.rowCodes(1, 77, 80), "\xF9\x0E\xF9 ");
  EXPECT_EQ(screen.rowCodes(25, 24, 56),
            "\x0E\xF9"
            "(C) 2026 The TUNEDECK authors"
            "\xF9\x0E");
  EXPECT_EQ(screen.rowCodes(3, 60, 64), "\xBB \xB1\xB0 ");
  EXPECT_EQ(screen.rowCodes(4, 24, 57),
            "\x0E"
            "  TUNEDECK - PC music keyboard  "
            "\x0E");
  EXPECT_EQ(screen.rowCodes(8, 70, 75), "\xDB\xDB \xB0\xB1\xB2");
  EXPECT_EQ(screen.rowCodes(17, 23, 38), " \xBA  [A]udition  ");
  // The pattern is 8 characters long, so ten repeats fill the 80 columns.
  EXPECT_EQ(screen.rowCodes(24), testing::repeatedText("\xB0\xB1\xB2\xDB\xB2\xB1\xB0 ", 10));

  // clang-format off
  testing::expectColours(screen, {{1, 80, 2, 0}, {25, 79, 6, 0}, {25, 40, 6, 0}, {3, 62, 2, 0}, {4, 24, 14, 5, true},
                                  {4, 40, 3, 5}, {8, 73, 2, 0}, {9, 73, 0, 1}, {8, 11, 3, 1}, {17, 28, 12, 6},
                                  // clang-format on
                                  {22, 25, 0, 1}});
  // The expected titles are written out apart from kSongTitles, so a changed or reordered entry
  // there shows up here.
  for (std::size_t i = 0; i < kExpectedSongTitles.size(); ++i)
    EXPECT_EQ(shell.state.songTitles[i], kExpectedSongTitles[i]);
}

TEST_F(StartupTest, ADisplayWithoutPaletteEndsTheProgramAtStartup) {
  rig.backend.setCanSetPalette(false);
  EXPECT_THROW(runTunedeck(shell, MenuActivities{}), testing::ProgramEnded);
  // The palette is loaded before the tune is played, so a failure there leaves no tone behind.
  EXPECT_TRUE(rig.audio.tones().empty());
}

}  // namespace
}  // namespace tunedeck
