// The built tunerun on good and bad song files: a name in any case plays to
// its end on an empty screen, a key stops a long song, and every file it
// cannot play shows the one error screen until a key. The terminal is given
// back after each.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

class TunerunFiles : public ProgramTest {
 protected:
  LaunchOptions tunerun(std::vector<std::string> arguments) const {
    LaunchOptions options = program("tunerun");
    options.arguments = std::move(arguments);
    return options;
  }

  // lineLeft: what failed is said after the screen is given back, "tunerun: ..."
  void expectTerminalGivenBack(const PtySession& session, bool lineLeft = false) const {
    EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
    std::string output = session.output();
    if (lineLeft) {
      const std::size_t reset = output.rfind("\x1b[?1049l");
      ASSERT_NE(reset, std::string::npos) << visibleTail(output);
      const std::string line = output.substr(reset + 8);
      EXPECT_EQ(line.rfind("tunerun: ", 0), 0u) << visibleTail(output);
      EXPECT_TRUE(line.ends_with("\r\n")) << visibleTail(output);
      output.erase(reset + 8);
    }
    EXPECT_TRUE(endsWithTerminalReset(output)) << visibleTail(output);
    EXPECT_FALSE(session.alternateScreen());
  }
};

TEST_F(TunerunFiles, NameInAnyCasePlaysToItsEndOnAnEmptyScreen) {
  writeFile("MySong.sng", "55,8,4\r\n0,8,4\r\n");
  // The tail's leading blanks go; the name is matched in any case.
  PtySession session(tunerun({"", "mysong.sng"}));
  ASSERT_TRUE(session.waitUntil([&] { return session.alternateScreen(); }, kPatience));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(session.rowText(row), std::string(80, ' ')) << row;
  }
  EXPECT_TRUE(cellShows(session, 12, 40, U' ', defaultColour(7), defaultColour(0)));
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
  EXPECT_EQ(session.output().find("BAD FILE"), std::string::npos);
  expectTerminalGivenBack(session);
  EXPECT_EQ(fileBytes("MySong.sng"), "55,8,4\r\n0,8,4\r\n") << "tunerun only reads";
}

TEST_F(TunerunFiles, AKeyStopsALongSong) {
  std::string song;
  for (int i = 0; i < 100; ++i) song += "55,8,36\r\n";
  writeFile("LONG.SNG", song);
  PtySession session(tunerun({"long.sng"}));
  ASSERT_TRUE(session.waitUntil([&] { return session.alternateScreen(); }, kPatience));
  session.send("x");
  // The key is seen when the sounding note ends: within about two seconds, not the song's four minutes.
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
  EXPECT_EQ(session.output().find("BAD FILE"), std::string::npos);
  expectTerminalGivenBack(session);
}

TEST_F(TunerunFiles, AtASmallTerminalAKeyEndsItAsAKeyEndsItsSong) {
  struct Case {
    const char* name;
    const char* song;  // the argument
    pty::ExitStatus status;
  };
  const Case cases[] = {
      {"a song to play", "long.sng", pty::exitedWith(0)},
      {"the error screen", "nosuch.sng", pty::exitedWith(1)},
  };
  writeFile("LONG.SNG", repeated("55,8,36\r\n", 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options = tunerun({c.song});
    options.rows = 24;
    PtySession session(options);
    ASSERT_TRUE(session.waitForText(2, 1, "Please enlarge it.", kPatience)) << session.screenText();
    EXPECT_EQ(session.rowText(1, 1, 62), "TUNERUN needs a terminal of at least 80\u00D725; this one is 80\u00D724.");
    session.send("x");
    EXPECT_EQ(session.waitForExit(kPatience), c.status) << session.screenText();
    expectTerminalGivenBack(session, c.status != pty::exitedWith(0));
  }
}

// The songs that ship are found as Playback finds them; one of that name in
// the working folder comes first.
TEST_F(TunerunFiles, FindsTheShippedSongsUnlessTheFolderHasOneOfTheName) {
  {
    PtySession session(tunerun({"odejoy.sng"}));
    // The shipped tune lasts well over a second: still playing, no error screen.
    EXPECT_FALSE(session.waitForExit(milliseconds(1'500))) << session.screenText();
    EXPECT_EQ(session.output().find("BAD FILE"), std::string::npos);
    session.send("x");
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
  }
  writeFile("OdeJoy.sng", "55,8,2\r\n");
  PtySession session(tunerun({"odejoy.sng"}));
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << "the folder's short song, played to its end";
  EXPECT_EQ(session.output().find("BAD FILE"), std::string::npos);
}

struct BadSong {
  const char* name;
  std::vector<std::string> arguments;
  const char* fileName = nullptr;  // nullptr: no file is made
  std::string bytes;
  const char* folderName = nullptr;  // a folder in the song's place
  const char* linkTo = nullptr;      // the song is a link to this (a device, a FIFO)
  const char* fifoName = nullptr;    // a FIFO in the folder
  int status = 1;                    // 2: no song named, a usage error
};

void PrintTo(const BadSong& song, std::ostream* out) { *out << song.name; }

class TunerunBadSong : public TunerunFiles, public ::testing::WithParamInterface<BadSong> {};

TEST_P(TunerunBadSong, ShowsTheErrorScreenUntilAKey) {
  const BadSong& song = GetParam();
  if (song.fileName != nullptr && song.linkTo == nullptr) writeFile(song.fileName, song.bytes);
  if (song.folderName != nullptr) std::filesystem::create_directory(folder_ / song.folderName);
  if (song.fifoName != nullptr) {
    ASSERT_EQ(::mkfifo((folder_ / song.fifoName).c_str(), 0644), 0);
  }
  if (song.linkTo != nullptr) std::filesystem::create_symlink(song.linkTo, folder_ / song.fileName);
  PtySession session(tunerun(song.arguments));
  // The message blinks: wait for its shown phase.
  ASSERT_TRUE(session.waitForText(
      11, 1, std::string(22, ' ') + " BAD FILE MODE OR FILE NOT FOUND! " + std::string(24, ' '), kPatience))
      << session.screenText();
  EXPECT_EQ(session.rowText(12), std::string(80, ' '));
  EXPECT_EQ(session.rowText(13), std::string(21, ' ') + "You must enter a legitimate songfile" + std::string(23, ' '));
  EXPECT_EQ(session.rowText(14), std::string(21, ' ') + "Example: TUNERUN MYSONG.SNG [ENTER]" + std::string(24, ' '));
  for (const int row : {1, 10, 15, 24}) EXPECT_EQ(session.rowText(row), std::string(80, ' ')) << row;
  // The credit line: 37 characters from column 22, so nothing scrolled.
  EXPECT_EQ(session.rowText(25, 1, 21), std::string(21, ' '));
  EXPECT_NE(session.rowText(25, 22, 22), " ");
  EXPECT_NE(session.rowText(25, 58, 58), " ");
  EXPECT_EQ(session.rowText(25, 59, 80), std::string(22, ' '));
  // Blinking light green on blue, then light grey on black: the default palette.
  EXPECT_TRUE(cellShows(session, 11, 24, U'B', defaultColour(10), defaultColour(1)));
  EXPECT_TRUE(cellShows(session, 11, 23, U' ', defaultColour(10), defaultColour(1)));
  EXPECT_TRUE(cellShows(session, 13, 22, U'Y', defaultColour(7), defaultColour(0)));
  EXPECT_TRUE(cellShows(session, 25, 22, session.cell(25, 22).glyph, defaultColour(7), defaultColour(0)));
  EXPECT_TRUE(session.running()) << "it waits for a key";

  session.send(" ");
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(song.status)) << session.screenText();
  expectTerminalGivenBack(session, true);
  if (song.fileName != nullptr && song.linkTo == nullptr) {
    EXPECT_EQ(fileBytes(song.fileName), song.bytes) << "tunerun only reads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TunerunBadSong,
    ::testing::Values(BadSong{"NoName", {}, nullptr, "", nullptr, nullptr, nullptr, 2},
                      BadSong{"OnlyBlanks", {"  "}, nullptr, "", nullptr, nullptr, nullptr, 2},
                      BadSong{"Missing", {"nosuch.sng"}, nullptr, ""},
                      // Read before the end is tested: an empty song fails at once.
                      BadSong{"Empty", {"empty.sng"}, "EMPTY.SNG", ""},
                      // The whole records play first, then the cut one fails.
                      BadSong{"LastRecordCutShort", {"cut.sng"}, "CUT.SNG", "55,8,2\r\n0,8,2\r\n55"},
                      // A blank line is no record only at the end.
                      BadSong{"BlankLineThenMore", {"extra.sng"}, "EXTRA.SNG", "55,8,2\r\n\r\n55\r\n"},
                      // A tone the loudspeaker cannot play: 2 Hz.
                      BadSong{"ToneOutOfRange", {"low.sng"}, "LOW.SNG", "1,2,2\r\n"},
                      BadSong{"AFolder", {"songs"}, nullptr, "", "SONGS"},
                      // No regular file: zeros without end, a FIFO nobody writes, the terminal itself.
                      BadSong{"LinkToDevZero", {"zero.sng"}, "ZERO.SNG", "", nullptr, "/dev/zero"},
                      BadSong{"Fifo", {"pipe.sng"}, nullptr, "", nullptr, nullptr, "PIPE.SNG"},
                      BadSong{"DevStdin", {"/dev/stdin"}, nullptr, ""}),
    [](const ::testing::TestParamInfo<BadSong>& param) { return param.param.name; });

}  // namespace
}  // namespace tunedeck::e2e
