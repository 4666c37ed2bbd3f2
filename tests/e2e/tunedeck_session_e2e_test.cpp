// The built tunedeck as a user meets it, in a pseudo-terminal of 80x25: the
// start-up screen, a recording played back, a song made in the editor, saved
// and opened again, a long song with a change undone and redone, a missing
// song in playback, the way out with Esc, and a run without any sound device.
// Screens are read cell by cell, files byte by byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

namespace keys = pty::keys;
using Clock = std::chrono::steady_clock;

// A row of the editor's note grid (columns 16-74): the 20 cells of a group, each followed by a blank.
std::string gridRow(const std::vector<std::string>& firstCells, const std::string& rest) {
  std::string row;
  for (std::size_t cell = 0; cell < 20; ++cell) {
    if (cell > 0) row += ' ';
    row += cell < firstCells.size() ? firstCells[cell] : rest;
  }
  return row;
}

class TunedeckSession : public ProgramTest {};

TEST_F(TunedeckSession, StartsWithFrameBannerTuneAndMenu) {
  PtySession session(program("tunedeck"));
  // The banner is up while the start-up tune plays; the piano comes after it.
  ASSERT_TRUE(session.waitForText(5, 21, "\u255A", kStartupPatience)) << session.screenText();
  const Clock::time_point bannerShown = Clock::now();
  ASSERT_TRUE(session.waitForText(8, 9, "\u2588\u2588  \u2588", kStartupPatience)) << session.screenText();
  EXPECT_GE(Clock::now() - bannerShown, std::chrono::seconds(4)) << "the piano came before the tune had ended";
  ASSERT_TRUE(waitForMenu(session, kStartupPatience)) << session.screenText();

  // The frame: dots and notes along rows 1 and 25, the shade pattern between.
  const std::string border = frameBorder();
  EXPECT_EQ(session.rowText(1), border);
  EXPECT_EQ(session.rowText(2), framePattern(1, 80));
  EXPECT_EQ(session.rowText(25),
            border.substr(0, 25 * 3) + "(C) 2026 The TUNEDECK authors" + repeated("\u2219\u266B", 12) + "\u2219 ");
  EXPECT_TRUE(cellShows(session, 1, 1, U'\u2219', programColour(6), programColour(0)));
  EXPECT_TRUE(cellShows(session, 2, 1, U'\u2591', programColour(2), programColour(0)));
  EXPECT_TRUE(cellShows(session, 25, 26, U'(', programColour(6), programColour(0)));
  EXPECT_TRUE(cellShows(session, 25, 80, U' ', programColour(2), programColour(0)));

  // The title banner with its blinking notes, in its shown phase.
  EXPECT_EQ(session.rowText(3, 20, 61), " \u2554" + repeated("\u2550", 38) + "\u2557 ");
  EXPECT_TRUE(session.waitForText(4, 20, " \u2551  \u266B  TUNEDECK - PC music keyboard  \u266B  \u2551 \u2592\u2591",
                                  kPatience))
      << session.screenText();
  EXPECT_EQ(session.rowText(5, 20, 63), " \u255A" + repeated("\u2550", 38) + "\u255D \u2592\u2591");
  EXPECT_EQ(session.rowText(6, 22, 63), repeated("\u2592\u2591 \u2591\u2592\u2593\u2588\u2593", 5) + "\u2592\u2591");
  EXPECT_TRUE(cellShows(session, 3, 21, U'\u2554', programColour(6), programColour(5)));
  EXPECT_TRUE(cellShows(session, 4, 27, U'T', programColour(3), programColour(5)));
  EXPECT_TRUE(cellShows(session, 4, 62, U'\u2592', programColour(0), programColour(1)));

  // The piano: three octaves of white keys with black keys between them.
  const std::string octaveTop = "\u2588\u2588  \u2588  \u2588\u2588\u2588\u2588  \u2588  \u2588  \u2588\u2588";
  EXPECT_EQ(session.rowText(8, 9, 72), repeated(octaveTop, 3) + " ");
  EXPECT_EQ(session.rowText(11, 9, 74), repeated("\u2588", 63) + " \u2591\u2592");
  EXPECT_EQ(session.rowText(12, 9, 71), repeated("\u2580", 63));
  EXPECT_EQ(session.rowText(13, 11, 74), repeated("\u2593\u2588\u2593\u2592\u2591 \u2591\u2592", 8));
  EXPECT_TRUE(cellShows(session, 8, 9, U'\u2588', programColour(3), programColour(1)));
  EXPECT_TRUE(cellShows(session, 8, 11, U' ', programColour(3), programColour(1)));

  // The menu box, its key letters and its shadow.
  EXPECT_EQ(session.rowText(16, 23, 60), " \u2554" + repeated("\u2550", 32) + "\u2557 " + framePattern(59, 60));
  EXPECT_EQ(session.rowText(17, 23, 60), " \u2551  [A]udition     [P]layback     \u2551 \u2592\u2593");
  EXPECT_EQ(session.rowText(18, 23, 60), " \u2551  [R]ecord       [E]ditor       \u2551 \u2592\u2593");
  EXPECT_EQ(session.rowText(19, 23, 60), " \u2551  [M]ini Manual  [I]nformation  \u2551 \u2592\u2593");
  EXPECT_EQ(session.rowText(20, 23, 60), " \u2551                 [ESC] to exit  \u2551 \u2592\u2593");
  EXPECT_EQ(session.rowText(21, 23, 60), " \u255A" + repeated("\u2550", 32) + "\u255D \u2592\u2593");
  const std::string pattern = " \u2591\u2592\u2593\u2588\u2593\u2592\u2591";
  EXPECT_EQ(session.rowText(22, 25, 60),
            pattern + pattern + " \u2591\u2592\u2593\u2591\u2592\u2593" + pattern + "\u2591\u2592\u2593\u2592\u2593");
  EXPECT_TRUE(cellShows(session, 17, 24, U'\u2551', programColour(1), programColour(6)));
  EXPECT_TRUE(cellShows(session, 17, 27, U'[', programColour(1), programColour(6)));
  for (const auto& [row, column] : {std::pair{17, 28}, {17, 43}, {18, 28}, {18, 43}, {19, 28}, {19, 43}, {20, 43}}) {
    EXPECT_EQ(session.cell(row, column).foreground, programColour(12)) << row << ", " << column;
    EXPECT_EQ(session.cell(row, column).background, programColour(6)) << row << ", " << column;
  }
  EXPECT_TRUE(cellShows(session, 22, 26, U'\u2591', programColour(0), programColour(1)));
  EXPECT_TRUE(cellShows(session, 17, 59, U'\u2592', programColour(0), programColour(1)));
  EXPECT_FALSE(session.cursorVisible());
  EXPECT_TRUE(session.alternateScreen());
}

TEST_F(TunedeckSession, EscLeavesWithTheTerminalAsItWas) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  EXPECT_FALSE(pty::sameModes(session->currentModes(), session->originalModes())) << "not in raw mode";
  session->send(keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(session->cursorVisible());
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes()));
  EXPECT_TRUE(endsWithTerminalReset(session->output())) << visibleTail(session->output());
  EXPECT_TRUE(folderContents().empty()) << "the exit writes no song file";
}

TEST_F(TunedeckSession, RecordsNotesAndPlaysThemBack) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  session->send("r");
  ASSERT_TRUE(session->waitForText(11, 35, " RECORDING... ", kPatience)) << session->screenText();
  ASSERT_TRUE(session->waitForText(11, 56, " CURRENT.SNG ", kPatience)) << session->screenText();
  EXPECT_TRUE(cellShows(*session, 11, 36, U'R', programColour(4), programColour(3)));
  EXPECT_EQ(fileBytes("current.sng"), "") << "a new recording starts empty";

  // C, D and E at octave 3 in quarter notes; E stays lit.
  session->send("fGh");
  ASSERT_TRUE(session->waitUntil([&] { return session->cell(18, 33).foreground == programColour(14); }, kPatience))
      << session->screenText();
  EXPECT_TRUE(cellShows(*session, 18, 17, U'C', programColour(12), programColour(6)));
  EXPECT_TRUE(cellShows(*session, 8, 37, U'\u2588', programColour(2), programColour(1))) << "the E key is lit";
  EXPECT_TRUE(cellShows(*session, 8, 30, U'\u2588', programColour(3), programColour(1)));
  session->send("q");
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("current.sng"), "32.7,8,9\r\n36.7,8,9\r\n41.2,8,9\r\n");

  ASSERT_TRUE(openFileNamePrompt(*session, "p")) << session->screenText();
  EXPECT_TRUE(cellShows(*session, 19, 23, U'E', programColour(1), programColour(6)));
  EXPECT_TRUE(cellShows(*session, 19, 42, U'P', programColour(5), programColour(6)));
  EXPECT_TRUE(cellShows(*session, 19, 51, U'\u2588', programColour(2), programColour(4)));
  EXPECT_TRUE(cellShows(*session, 9, 44, U'\u2191', programColour(1), programColour(6)));
  EXPECT_TRUE(cellShows(*session, 10, 44, U'\u25A0', programColour(6), programColour(0)));
  session->send("current");
  session->send(keys::kEnter);
  // The name blinks in dark red: wait for its shown phase.
  ASSERT_TRUE(session->waitForText(19, 22, " Now Playing File......current.sng     ", kPatience))
      << session->screenText();
  EXPECT_TRUE(cellShows(*session, 19, 23, U'N', programColour(1), programColour(6)));
  EXPECT_TRUE(cellShows(*session, 19, 45, U'c', programColour(12), programColour(6)));
  // Three notes later the prompt asks for the next song.
  ASSERT_TRUE(session->waitForText(19, 22, " Enter file name to Play:", kPatience)) << session->screenText();
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("current.sng"), "32.7,8,9\r\n36.7,8,9\r\n41.2,8,9\r\n") << "playback only reads";
  EXPECT_EQ(folderContents().size(), 1U);
}

TEST_F(TunedeckSession, EditorMakesSavesAndReopensASong) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  ASSERT_TRUE(openFileNamePrompt(*session, "e")) << session->screenText();
  EXPECT_TRUE(cellShows(*session, 19, 42, U'E', programColour(2), programColour(6)));
  session->send(keys::kEnter);

  // An empty name makes the 100-note template in default.sng.
  ASSERT_TRUE(session->waitForText(2, 27, "Editing: default.sng", kPatience)) << session->screenText();
  ASSERT_TRUE(session->waitForText(4, 16, gridRow({}, "~~"), kPatience)) << session->screenText();
  for (const int group : {0, 1, 2, 3, 4}) {
    EXPECT_EQ(session->rowText(4 + 3 * group, 6, 74), "Note......" + gridRow({}, "~~")) << group;
    EXPECT_EQ(session->rowText(5 + 3 * group, 6, 74), "Octave...." + gridRow({}, "3 ")) << group;
    EXPECT_EQ(session->rowText(6 + 3 * group, 6, 74), "Duration.." + gridRow({}, "Qn")) << group;
  }
  EXPECT_EQ(session->rowText(20, 5, 71), "    Notes: A-G,#,R           Octaves: 1-5             Duration: 1-0");
  EXPECT_EQ(fileBytes("default.sng"), repeated("0,8,9\r\n", 100));
  EXPECT_TRUE(cellShows(*session, 4, 19, U'~', programColour(11), programColour(4)));
  EXPECT_TRUE(cellShows(*session, 5, 16, U'3', programColour(1), programColour(4)));
  // The cursor cell blinks in light cyan on bright blue.
  EXPECT_TRUE(session->waitUntil([&] { return session->cell(4, 16).glyph == U'~'; }, kPatience));
  EXPECT_TRUE(cellShows(*session, 4, 16, U'~', programColour(11), programColour(2)));

  // Note 1 becomes C; note 2 becomes A sharp in octave 5, a whole note.
  session->send("c");
  session->send(keys::kRight);
  session->send("a3");
  session->send(keys::kDown);
  session->send("5");
  session->send(keys::kDown);
  session->send("1");
  session->send("s");
  ASSERT_TRUE(session->waitForText(21, 22, " Enter file name to save as", kPatience)) << session->screenText();
  EXPECT_TRUE(cellShows(*session, 21, 23, U'E', programColour(3), programColour(2)));
  EXPECT_EQ(session->rowText(4, 16, 20), "C  A#");
  session->send("tune");
  session->send(keys::kEnter);
  ASSERT_TRUE(session->waitForText(2, 27, "Editing: tune.sng   ", kPatience)) << session->screenText();
  // The legend the prompt covered is drawn again, and row 21 says what was saved.
  ASSERT_TRUE(session->waitForText(21, 5, " tune.sng saved (100 notes).", kPatience)) << session->screenText();
  EXPECT_EQ(session->rowText(22, 5, 70), " [Enter] to play highlighted note.  [P] to play;  Any key to stop.");
  EXPECT_EQ(session->rowText(23, 5, 73), " [Esc] to exit without saving.      [S] to save [Q] to save and exit.");
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  const std::string saved = "32.7,8,9\r\n58.275,32,36\r\n" + repeated("0,8,9\r\n", 98);
  EXPECT_EQ(fileBytes("tune.sng"), saved);
  EXPECT_FALSE(fileBytes("default.sng")) << "the working file was given the new name";

  ASSERT_TRUE(openFileNamePrompt(*session, "e")) << session->screenText();
  session->send("tune");
  session->send(keys::kEnter);
  ASSERT_TRUE(session->waitForText(2, 27, "Editing: tune.sng", kPatience)) << session->screenText();
  ASSERT_TRUE(session->waitForText(4, 6, "Note......" + gridRow({"C ", "A#"}, "~~"), kPatience))
      << session->screenText();
  EXPECT_EQ(session->rowText(5, 6, 74), "Octave...." + gridRow({"3 ", "5 "}, "3 "));
  EXPECT_EQ(session->rowText(6, 6, 74), "Duration.." + gridRow({"Qn", "Wn"}, "Qn"));
  EXPECT_EQ(session->rowText(16, 6, 74), "Note......" + gridRow({}, "~~"));
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("tune.sng"), saved) << "leaving with Esc writes nothing";
  EXPECT_EQ(folderContents().size(), 1U);
}

// Through the terminal: a short song written note by note, the rest of the
// template cut away, two notes copied and put in again, and Esc that asks
// before the song is saved under a new name.
TEST_F(TunedeckSession, EditorWritesCutsPastesAndSavesAShortSong) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  ASSERT_TRUE(openFileNamePrompt(*session, "e")) << session->screenText();
  session->send(keys::kEnter);
  ASSERT_TRUE(session->waitForText(4, 16, gridRow({}, "~~"), kPatience)) << session->screenText();

  session->send("n");
  ASSERT_TRUE(session->waitForText(2, 50, "Note by note", kPatience)) << session->screenText();
  session->send("cdeg");
  ASSERT_TRUE(session->waitForText(4, 16, gridRow({"C ", "D ", "E ", "G "}, "~~"), kPatience)) << session->screenText();
  // Changes not yet saved show beside the file name.
  EXPECT_EQ(session->rowText(2, 48, 48), "*");

  // From note 5 to the end: marked, then cut.
  session->send("v");
  session->send(keys::kEnd);
  ASSERT_TRUE(session->waitUntil([&] { return session->cell(16, 70).background == programColour(5); }, kPatience))
      << session->screenText();
  session->send("x");
  ASSERT_TRUE(session->waitForText(21, 5, " 96 notes cut; [I] puts them in before the cursor.", kPatience))
      << session->screenText();
  ASSERT_TRUE(session->waitForText(4, 16, "C  D  E  G     ", kPatience)) << session->screenText();
  EXPECT_EQ(session->rowText(7, 16, 74), std::string(59, ' '));

  // Notes 1 and 2 copied and put in before note 4.
  session->send(keys::kHome);
  session->send("v");
  session->send(keys::kRight);
  ASSERT_TRUE(session->waitUntil([&] { return session->cell(4, 16).background == programColour(5); }, kPatience))
      << session->screenText();
  EXPECT_TRUE(cellShows(*session, 4, 16, U'C', programColour(14), programColour(5)));
  session->send("y");
  ASSERT_TRUE(session->waitForText(21, 5, " 2 notes copied;", kPatience)) << session->screenText();
  session->send(keys::kEnd);
  session->send("i");
  ASSERT_TRUE(session->waitForText(4, 16, "C  D  E  C  D  G     ", kPatience)) << session->screenText();

  session->send(keys::kEscape);
  ASSERT_TRUE(session->waitForText(21, 5, " Unsaved changes: [S] save, [Esc] leave, any other key stays.", kPatience))
      << session->screenText();
  session->send("s");
  ASSERT_TRUE(session->waitForText(21, 22, " Enter file name to save as", kPatience)) << session->screenText();
  session->send("short");
  session->send(keys::kEnter);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("short.sng"), "32.7,8,9\r\n36.7,8,9\r\n41.2,8,9\r\n32.7,8,9\r\n36.7,8,9\r\n49,8,9\r\n");
  EXPECT_FALSE(fileBytes("default.sng")) << "the working file was given the new name";
}

// A song named on the command line: after the start-up, the activity starts
// as if its key and the name had been typed, with the prompt's rules and
// recoveries; leaving it gives the Main menu. An operand alone is ignored.
TEST_F(TunedeckSession, ASongNamedOnTheCommandLineStartsItsActivity) {
  struct Case {
    std::vector<std::string> arguments;
    int row;
    int column;
    std::string_view shows;  // once the activity has started
  };
  const Case cases[] = {
      {{"--edit", "tune"}, 2, 27, "Editing: tune.sng   "},
      {{"--edit", "TUNE.SNG"}, 2, 27, "Editing: TUNE.sng   "},
      // Nine characters: the ninth overwrites the eighth, as typed.
      {{"--edit", "tunefully"}, 2, 27, "Editing: tunefuly.sng"},
      {{"--edit", "nosuch"}, 21, 1, ""},
      {{"--play", "long"}, 19, 22, " Now Playing File......"},
      {{"--play=tune.sng"}, 19, 22, " Now Playing File......"},
      {{"--play", "nosuch"}, 19, 23, "  BAD FILE MODE OR FILE NOT FOUND!  "},
      {{"tune.sng"}, 0, 0, ""},
  };
  writeFile("tune.sng", "32.7,8,9\r\n58.275,32,36\r\n");
  writeFile("tunefuly.sng", "32.7,8,9\r\n");
  writeFile("long.sng", repeated("55,8,9\r\n", 200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    LaunchOptions options = program("tunedeck");
    options.arguments = c.arguments;
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(5, 21, "\u255A", kStartupPatience)) << "no start-up";
    if (c.row == 0) {
      ASSERT_TRUE(waitForMenu(session, kStartupPatience)) << session.screenText();
    } else {
      if (c.row == 21) {
        // The template recovery: a fresh default.sng in the editor.
        ASSERT_TRUE(session.waitForText(2, 27, "Editing: default.sng", kPatience)) << session.screenText();
      } else {
        ASSERT_TRUE(session.waitForText(c.row, c.column, c.shows, kPatience)) << session.screenText();
      }
      EXPECT_FALSE(menuShown(session));
      // Out of the activity (the message's key first, where one shows), then the Main menu.
      if (c.row == 19 && c.column == 23) session.send("x");
      session.send(keys::kEscape);
      ASSERT_TRUE(waitForMenu(session)) << session.screenText();
    }
    session.send(keys::kEscape);
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0));
  }
  EXPECT_EQ(fileBytes("tune.sng"), "32.7,8,9\r\n58.275,32,36\r\n") << "nothing was saved";
}

// Through the terminal: the shipped effects.sng is longer than the editor
// shows, so it says so and [S] asks for a name; U and Ctrl-R take a change
// back and put it back.
TEST_F(TunedeckSession, EditorTellsALongSongAndUndoesAndRedoesAChange) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  ASSERT_TRUE(openFileNamePrompt(*session, "e")) << session->screenText();
  session->send("effects");
  session->send(keys::kEnter);
  ASSERT_TRUE(session->waitForText(21, 5, " effects.sng has 266 notes; the first 100 are shown.", kPatience))
      << session->screenText();
  ASSERT_TRUE(session->waitForText(4, 16, "C ", kPatience)) << session->screenText();

  for (const auto& [key, shown] : {std::pair{"d", "D "}, std::pair{"u", "C "}, std::pair{"\x12", "D "}}) {
    session->send(key);
    EXPECT_TRUE(session->waitForText(4, 16, shown, kPatience)) << "after " << key << "\n" << session->screenText();
  }
  EXPECT_EQ(session->rowText(21, 5, 64), std::string(60, ' '));

  session->send("s");
  ASSERT_TRUE(session->waitForText(21, 22, " Enter file name to save as", kPatience)) << session->screenText();
  session->send(keys::kEscape);
  ASSERT_TRUE(session->waitForText(2, 27, "Editing: default.sng", kPatience)) << session->screenText();
  ASSERT_TRUE(session->waitForText(21, 5, " default.sng saved (100 notes).", kPatience)) << session->screenText();
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  const std::optional<std::string> saved = fileBytes("default.sng");
  ASSERT_TRUE(saved);
  EXPECT_EQ(std::count(saved->begin(), saved->end(), '\n'), 100);
  EXPECT_EQ(saved->substr(0, 16), "36.7,8,1.125\r\n35");
  EXPECT_EQ(folderContents().size(), 1U) << "the song that ships is not copied under its own name";
}

TEST_F(TunedeckSession, PlaybackOfAMissingSongFallsBackToDefault) {
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  ASSERT_TRUE(openFileNamePrompt(*session, "p")) << session->screenText();
  session->send("nosuch");
  session->send(keys::kEnter);
  // The message blinks in bright red on black. The fallback's one silent
  // record then plays in no time, so its playing line need not be seen.
  ASSERT_TRUE(session->waitForText(19, 23, "  BAD FILE MODE OR FILE NOT FOUND!  ", kPatience)) << session->screenText();
  EXPECT_TRUE(cellShows(*session, 19, 25, U'B', programColour(4), programColour(1)));
  EXPECT_TRUE(cellShows(*session, 19, 58, U' ', programColour(4), programColour(1)));
  EXPECT_TRUE(session->running());
  EXPECT_FALSE(fileBytes("DEFAULT.sng")) << "nothing is written before the key";

  session->send("x");
  ASSERT_TRUE(session->waitForText(19, 22, " Enter file name to Play:", kPatience)) << session->screenText();
  EXPECT_EQ(fileBytes("DEFAULT.sng"), "0,0,0\r\n");
  EXPECT_EQ(folderContents().size(), 1U);
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
}

// Zeros without end, a FIFO nobody writes: no song files, so refused at
// once as a missing one is, and the prompt comes back.
TEST_F(TunedeckSession, PlaybackOfADeviceOrAFifoFallsBackLikeAMissingSong) {
  std::filesystem::create_symlink("/dev/zero", folder_ / "ZERO.sng");
  ASSERT_EQ(::mkfifo((folder_ / "pipe.sng").c_str(), 0644), 0);
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  ASSERT_TRUE(openFileNamePrompt(*session, "p")) << session->screenText();
  for (const char* name : {"zero", "pipe"}) {
    SCOPED_TRACE(name);
    session->send(name);
    session->send(keys::kEnter);
    ASSERT_TRUE(session->waitForText(19, 23, "  BAD FILE MODE OR FILE NOT FOUND!  ", kPatience))
        << session->screenText();
    session->send("x");
    ASSERT_TRUE(session->waitForText(19, 22, " Enter file name to Play:", kPatience)) << session->screenText();
  }
  EXPECT_EQ(fileBytes("DEFAULT.sng"), "0,0,0\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "ZERO.sng"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "pipe.sng"));
  session->send(keys::kEscape);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
}

TEST_F(TunedeckSession, WithoutASoundDeviceRunsSilentlyWithTheSameTiming) {
  LaunchOptions options = program("tunedeck");
  options.environment = {{"SDL_AUDIODRIVER", "nosuchdriver"}};
  PtySession session(options);
  ASSERT_TRUE(session.waitForText(5, 21, "\u255A", kStartupPatience)) << session.screenText();
  const Clock::time_point bannerShown = Clock::now();
  ASSERT_TRUE(waitForMenu(session, kStartupPatience)) << session.screenText();
  EXPECT_GE(Clock::now() - bannerShown, std::chrono::seconds(4)) << "the silent tune is as long as the sounding one";
  EXPECT_EQ(session.rowText(2), framePattern(1, 80)) << "nothing from the audio stack on the screen";

  session.send("a");
  ASSERT_TRUE(session.waitForText(14, 35, "Sustain OFF", kPatience)) << session.screenText();
  session.send("l");
  ASSERT_TRUE(session.waitUntil([&] { return session.cell(18, 53).foreground == programColour(14); }, kPatience))
      << "A is played and lit\n"
      << session.screenText();
  session.send("q");
  ASSERT_TRUE(waitForMenu(session)) << session.screenText();
  session.send(keys::kEscape);
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
  EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
}

}  // namespace
}  // namespace tunedeck::e2e
