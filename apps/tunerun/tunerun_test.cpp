/*
 * Runs the song player from a typed command tail to its exit status and compares the tones
 * recorded, the screen and the error text with what the song file should give. A fixture makes the
 * test's own folder the working directory, so songs are written and named by bare file names, and
 * it points the shipped songs at a subfolder. A session holds the console, clock and recorder that
 * one run leaves its marks on, so looping tests replace it before the next case. Runs go either
 * through the screen, where a failure waits for a key, or without a terminal, where a failure is
 * text on a stream. The last test checks the joining and trimming of the command tail alone.
 */
#include "apps/tunerun/tunerun.h"

#include "base/command_line.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "music/testing/recording_audio_output.h"
#include "base/testing/file_bytes.h"
#include "console/testing/test_backend.h"
#include "shell/testing/palette_colours.h"
#include "songfile/song_file.h"
#include "music/testing/heard_tones.h"

namespace tunedeck {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::writeBytes;

// The key that ends the error screen's wait comes long after any test song.
constexpr seconds kErrorScreenKeyAt{60};

// One run of the program: its own console, since a key that ended the error
// screen's wait is still queued afterwards.
struct Session {
  // The order of these members matters: the console is built on the backend, and the tone
  // generator on both the console and the audio. They are destroyed in reverse, so no reference
  // outlives what it points to.
  TestBackend backend;
  Console console{backend};
  RecordingAudioOutput audio;
  ToneGenerator tones{console, audio};
};

class TunerunTest : public ::testing::Test {
 protected:
  // The folder carries the running test's name, which keeps the tests of this fixture apart. It is
  // removed before it is made, because a run that was cut off may have left songs there that a
  // "missing file" case would then find.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tunerun_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "shipped");
    previous_ = std::filesystem::current_path();
    // The working directory belongs to the whole process, so the old one is remembered first and
    // put back in TearDown. Relative names such as "mysong.sng" in the tests depend on this step.
    std::filesystem::current_path(folder_);
    setShippedSongsFolder(folder_ / "shipped");
  }
  void TearDown() override {
    // Leaves the folder before deleting it; otherwise the process would stand in a directory that
    // no longer exists and the next test's SetUp could not read its current path.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // The namespace has to be spelled out: inside the class the bare name finds this member, which
  // hides the free function.
  void expectHeard(const std::vector<HeardTone>& expected) const { tunedeck::expectHeard(session->audio, expected); }

  // Columns 23 to 56 include both ends, 34 in all, which is the message's 32 characters plus one
  // blank on either side.
  bool showsErrorScreen() const {
    return session->console.screen().rowCodes(11, 23, 56) == " BAD FILE MODE OR FILE NOT FOUND! ";
  }

  // Rows count from 1, so the loop runs up to and including kRows.
  bool screenIsBlank() const {
    for (int row = 1; row <= kRows; ++row) {
      if (session->console.screen().rowCodes(row) != std::string(kColumns, ' ')) return false;
    }
    return true;
  }

  int run(std::string_view tail) { return runTunerun(session->console, session->tones, tail); }
  int runHeadless(std::string_view tail) {
    // Drops what an earlier run wrote, so that a test looping over cases compares just the latest
    // run's text.
    errors.str({});
    return runHeadlessTunerun(session->console, session->tones, tail, errors);
  }
  std::ostringstream errors;
  // Replaces the console, clock and recorder together. Without it a second case would start at the
  // first one's end time, with its tones still in the recording.
  void startAfresh() { session = std::make_unique<Session>(); }

  // Made with the fixture, so a test with a single run need not call startAfresh().
  std::unique_ptr<Session> session = std::make_unique<Session>();
  std::filesystem::path folder_;

 private:
  std::filesystem::path previous_;
};

TEST_F(TunerunTest, PlaysEveryRecordWithGapsAndAClosingSilence) {
  struct Case {
    const char* name;
    std::string tail;
    std::string song;
    std::vector<HeardTone> expected;
  };
  // The gap after a tone is a quarter of its length: 9 ticks give 2.25, 4.5 give 1.125 and 1 gives
  // 0.25. A rest has frequency 0 and gets its gap too. The closing silence of 1 tick comes once,
  // after the last gap. The pitch is the first two numbers multiplied: 55 times 8 is 440.
  const Case cases[] = {
      {"one note", "mysong.sng", "55,8,9\r\n", {{440, 9}, {0, 2.25}, {0, 1}}},
      {"leading blanks and any case", "  MySong.sng", "55,8,9\r\n", {{440, 9}, {0, 2.25}, {0, 1}}},
      {"one-tick steps keep their gap",
       "mysong.sng",
       "55,8,1\r\n55,8,1\r\n",
       {{440, 1}, {0, 0.25}, {440, 1}, {0, 0.25}, {0, 1}}},
      {"rest then note", "mysong.sng", "0,8,9\r\n55,8,4.5\r\n", {{0, 9}, {0, 2.25}, {440, 4.5}, {0, 1.125}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    // The file name is the same lower-case one for all cases, so the tail "  MySong.sng" passes
    // only if blanks are skipped and case is ignored when the file is looked up.
    writeBytes("mysong.sng", c.song);
    EXPECT_EQ(run(c.tail), kTunerunPlayed);
    expectHeard(c.expected);
    EXPECT_TRUE(screenIsBlank());
  }
}

// A song sounds through the output's song queue, and live tones follow it.
TEST_F(TunerunTest, PlaysEveryToneOfTheSongAsASong) {
  writeBytes("song.sng", "55,8,9\r\n65,8,1\r\n");
  EXPECT_EQ(run("song.sng"), kTunerunPlayed);
  using Change = RecordingAudioOutput::UseChange;
  // A change of use is recorded with the number of tones heard before it. Song at 0 means the
  // switch came ahead of the first tone, and Live at the full count means it came after the last
  // one, closing silence included.
  const std::vector<Change> expected{{ToneUse::Song, 0}, {ToneUse::Live, session->audio.tones().size()}};
  EXPECT_EQ(session->audio.uses(), expected);
}

TEST_F(TunerunTest, PlaysAShippedSongByName) {
  // The song exists only in the shipped folder, not in the working directory, so finding it shows
  // that the lookup goes on to there. The tails also leave out the extension and change the case.
  writeBytes(folder_ / "shipped" / "anthem.sng", "55,8,9\r\n");
  for (const char* tail : {"anthem.sng", "anthem", "ANTHEM"}) {
    SCOPED_TRACE(tail);
    startAfresh();
    EXPECT_EQ(run(tail), kTunerunPlayed);
    expectHeard({{440, 9}, {0, 2.25}, {0, 1}});
  }
}

// The last record's line end may be followed by blank lines, as an editor
// leaves them: they are no record, so the song has played whole.
TEST_F(TunerunTest, BlankLinesAfterTheLastRecordAreNoRecord) {
  // The endings cover CR LF, LF and bare CR, and a last line holding only blanks. The tail
  // "mysong" also leaves the extension to be filled in.
  for (const char* song : {"55,8,9\r\n\r\n", "55,8,9\r\n\r\n\r\n", "55,8,9\n\n", "55,8,9\r\n  \r\n", "55,8,9\r\r"}) {
    SCOPED_TRACE(song);
    startAfresh();
    writeBytes("mysong.sng", song);
    EXPECT_EQ(runHeadless("mysong"), kTunerunPlayed);
    EXPECT_EQ(errors.str(), "");
    expectHeard({{440, 9}, {0, 2.25}, {0, 1}});
  }
}

TEST_F(TunerunTest, PlaysASongGivenByPathWhateverTheCaseOfItsFolders) {
  std::filesystem::create_directories(folder_ / "Tunes" / "Mine");
  writeBytes(folder_ / "Tunes" / "Mine" / "song.sng", "55,8,9\r\n");
  // The folders on disk are "Tunes" and "Mine", so on a file system that tells case apart the
  // parts of the path have to be matched without regard to it, also after a ".." step and in an
  // absolute path.
  const std::string tails[] = {"tunes/mine/song.sng", "./Tunes/../TUNES/mine/SONG.SNG",
                               (folder_ / "tunes" / "mine" / "song.sng").string()};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    startAfresh();
    EXPECT_EQ(run(tail), kTunerunPlayed);
    expectHeard({{440, 9}, {0, 2.25}, {0, 1}});
  }
}

// After the error screen the line that says what failed is handed back, for
// the program to leave on the terminal once the screen is gone.
TEST_F(TunerunTest, EveryFailureShowsTheErrorScreenAndEndsWithItsStatus) {
  struct Case {
    const char* name;
    std::string tail;
    std::optional<std::string> song;  // written as "mysong.sng" when given
    std::vector<HeardTone> heardFirst;
    int status = kTunerunFailed;
    std::string report;
  };
  const std::string noName = "tunerun: no song file named\nTry 'tunerun --help' for more information.\n";
  // clang-format off
  const Case cases[] = {
      {"no tail", "", std::nullopt, {}, kUsageErrorStatus, noName},
      {"only blanks", "   ", std::nullopt, {}, kUsageErrorStatus, noName},
      {"missing file", "nosuch.sng", std::nullopt, {}, kTunerunFailed, "tunerun: nosuch.sng: File not found\n"},
      {"missing folder on the path", "nosuch/mysong.sng", "55,8,9\r\n", {}, kTunerunFailed,
       "tunerun: nosuch/mysong.sng: File not found\n"},
      {"empty file", "mysong.sng", "", {}, kTunerunFailed, "tunerun: mysong.sng:1: Input past end\n"},
      {"record cut short", "mysong", "55,8,9\r\n55,8\r\n", {{440, 9}, {0, 2.25}}, kTunerunFailed,
       "tunerun: mysong:2: Input past end\n"},
      {"number out of range", "mysong.sng", "1E+39,8,9\r\n", {}, kTunerunFailed, "tunerun: mysong.sng:1: Overflow\n"},
      {"tone refused", "mysong.sng", "55,8,9\r\n2,8,9\r\n", {{440, 9}, {0, 2.25}}, kTunerunFailed,
       "tunerun: mysong.sng:2: Illegal function call\n"},
      {"negative length", "mysong.sng", "55,8,-1\r\n", {}, kTunerunFailed,
       "tunerun: mysong.sng:1: Illegal function call\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    // Removes the song of the case before, since a case without a song must not find that one.
    std::filesystem::remove("mysong.sng");
    if (c.song) writeBytes("mysong.sng", *c.song);
    // The key has to be queued before the run, because the call below returns only after the error
    // screen's wait has ended.
    session->backend.pressKeyAt(kErrorScreenKeyAt, "x");
    std::ostringstream report;
    EXPECT_EQ(runTunerun(session->console, session->tones, c.tail, {}, &report), c.status);
    EXPECT_EQ(report.str(), c.report);
    expectHeard(c.heardFirst);
    EXPECT_TRUE(showsErrorScreen());
    // The clock standing at exactly 60 seconds shows that the screen stayed until the key came and
    // that the program then ended without further delay.
    EXPECT_EQ(session->backend.now(), Nanos(kErrorScreenKeyAt)) << "the error screen waits for a key";
  }
}

TEST_F(TunerunTest, ErrorScreenLinesAndColours) {
  session->backend.pressKeyAt(kErrorScreenKeyAt, "x");
  ASSERT_EQ(run("nosuch.sng"), kTunerunFailed);
  const Screen& screen = session->console.screen();
  EXPECT_EQ(screen.rowCodes(11, 23, 56), " BAD FILE MODE OR FILE NOT FOUND! ");
  EXPECT_EQ(screen.rowCodes(13, 22, 57), "You must enter a legitimate songfile");
  EXPECT_EQ(screen.rowCodes(14, 22, 56), "Example: TUNERUN MYSONG.SNG [ENTER]");
  // The credit line: 37 characters from column 22, nothing else on the row.
  const std::string credit = screen.rowCodes(25, 22, 58);
  // The line's wording is left open; its place is pinned by non-blank characters in columns 22 and
  // 58 and blanks on both sides.
  EXPECT_NE(credit.front(), ' ') << credit;
  EXPECT_NE(credit.back(), ' ') << credit;
  EXPECT_EQ(screen.rowCodes(25, 1, 21), std::string(21, ' '));
  EXPECT_EQ(screen.rowCodes(25, 59, 80), std::string(22, ' '));
  EXPECT_EQ(screen.rowCodes(12), std::string(kColumns, ' '));
  // The blanks at columns 23 and 56 belong to the message and carry its colours, 10 on 1, with the
  // last flag set. Column 57 is back to 7 on 0, so the coloured bar ends exactly there.
  EXPECT_EQ(screen.at(11, 23), (Cell{' ', 10, 1, true}));
  EXPECT_EQ(screen.at(11, 24), (Cell{'B', 10, 1, true}));
  EXPECT_EQ(screen.at(11, 56), (Cell{' ', 10, 1, true}));
  EXPECT_EQ(screen.at(11, 57), (Cell{' ', 7, 0, false}));
  EXPECT_EQ(screen.at(13, 22), (Cell{'Y', 7, 0, false}));
  EXPECT_EQ(screen.at(25, 22).foreground, 7);
  EXPECT_EQ(screen.at(25, 22).background, 0);
  EXPECT_TRUE(testing::showsColours(session->console.palette(), testing::kDefaultColours));
}

TEST_F(TunerunTest, AKeyStopsTheSongWhenItLooksNext) {
  writeBytes("mysong.sng", "55,8,9\r\n55,8,9\r\n55,8,9\r\n");
  // Pressed while the first note sounds: taken as its gap begins, which is cut.
  session->backend.pressKeyAt(milliseconds(200), "q");
  // A song stopped by a key still counts as played, not as failed.
  EXPECT_EQ(run("mysong.sng"), kTunerunPlayed);
  expectHeard({{440, 9}});
  // The key comes at 200 ms, but 9 ticks at 18.2 a second last about 494.5 ms. The clock ends at
  // the latter, so the note sounds to its end, and neither the gap nor the closing silence
  // follows.
  EXPECT_EQ(session->backend.now(), ticksToNanos(9));
  EXPECT_TRUE(screenIsBlank());
}

TEST_F(TunerunTest, WithoutATerminalPlaysTheSameTonesOnTheClockWithNoScreen) {
  writeBytes("mysong.sng", "55,8,9\r\n0,8,4\r\n55,8,1\r\n");
  EXPECT_EQ(runHeadless("mysong.sng"), kTunerunPlayed);
  // The recorded lengths are exact while the clock moves in steps of 1/22 tick: 2.25 ticks are
  // 49.5 steps and count as 50, and 0.25 are 5.5 steps and count as 6. That is why the time
  // checked below is slightly longer than the sum of these lengths without the last silence.
  expectHeard({{440, 9}, {0, 2.25}, {0, 4}, {0, 1}, {440, 1}, {0, 0.25}, {0, 1}});
  EXPECT_EQ(errors.str(), "");
  // The program ends as the closing silence starts: 9 + 2.25 + 4 + 1 + 1 + 0.25 ticks,
  // the quarter gaps in whole 1/22 ticks (50/22 and 6/22).
  EXPECT_NEAR(static_cast<double>(session->backend.now().count()),
              (9 + 50.0 / 22 + 4 + 1 + 1 + 6.0 / 22) * kNanosPerTick, 1);
  EXPECT_TRUE(screenIsBlank());
}

TEST_F(TunerunTest, WithoutATerminalAFailureIsOneLineWithTheRecordsLine) {
  struct Case {
    const char* name;
    std::string tail;
    std::optional<std::string> song;
    int status;
    std::string message;
    std::vector<HeardTone> heardFirst;
  };
  // clang-format off
  const Case cases[] = {
      {"missing file", "nosuch.sng", std::nullopt, 1, "tunerun: nosuch.sng: File not found\n", {}},
      {"named as typed", "  NoSuch.Sng", std::nullopt, 1, "tunerun: NoSuch.Sng: File not found\n", {}},
      {"a folder", "folder", std::nullopt, 1, "tunerun: folder: Path/File access error\n", {}},
      {"empty file", "mysong.sng", "", 1, "tunerun: mysong.sng:1: Input past end\n", {}},
      {"cut short on line 3", "mysong.sng", "55,8,9\r\n55,8,9\r\n55,8\r\n", 1, "tunerun: mysong.sng:3: Input past end\n",
       {{440, 9}, {0, 2.25}, {440, 9}, {0, 2.25}}},
      {"only a blank line", "mysong.sng", "\r\n", 1, "tunerun: mysong.sng:1: Input past end\n", {}},
      {"a blank line, then more", "mysong.sng", "55,8,9\r\n\r\n5\r\n", 1, "tunerun: mysong.sng:2: Input past end\n",
       {{440, 9}, {0, 2.25}}},
      {"a record over two lines", "mysong.sng", "55,8,9\r\n55\r\n8\r\n", 1, "tunerun: mysong.sng:2: Input past end\n",
       {{440, 9}, {0, 2.25}}},
      {"LF line ends count too", "mysong.sng", "55,8,9\n55,8,9\n1E+39,8,9\n", 1, "tunerun: mysong.sng:3: Overflow\n",
       {{440, 9}, {0, 2.25}, {440, 9}, {0, 2.25}}},
      {"tone refused", "mysong.sng", "55,8,9\r\n2,8,9\r\n", 1, "tunerun: mysong.sng:2: Illegal function call\n",
       {{440, 9}, {0, 2.25}}},
      {"no name", "   ", std::nullopt, 2, "tunerun: no song file named\nTry 'tunerun --help' for more information.\n", {}},
  };
  // clang-format on
  std::filesystem::create_directory("folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    // Only the song is removed between cases; the directory made above stays for the case that
    // names a folder.
    std::filesystem::remove("mysong.sng");
    if (c.song) writeBytes("mysong.sng", *c.song);
    EXPECT_EQ(runHeadless(c.tail), c.status);
    EXPECT_EQ(errors.str(), c.message);
    // Records before the failing one are heard with their gaps, but the closing silence is absent
    // because the song did not reach its end.
    expectHeard(c.heardFirst);
    EXPECT_TRUE(screenIsBlank()) << "no error screen without a terminal";
  }
}

TEST_F(TunerunTest, ADashReadsTheSongFromStandardInput) {
  writeBytes("piped.sng", "55,8,9\r\n55,8\r\n");
  // Keeps a second descriptor for the test runner's own standard input, so it can be put back once
  // the song file has taken its place.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int song = ::open("piped.sng", O_RDONLY);
  ASSERT_GE(song, 0);
  ::dup2(song, STDIN_FILENO);
  ::close(song);
  // The status is stored rather than checked here, so that standard input is restored before the
  // checks run.
  const int status = runHeadless("-");
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(status, kTunerunFailed);
  EXPECT_EQ(errors.str(), "tunerun: (standard input):2: Input past end\n");
  expectHeard({{440, 9}, {0, 2.25}});
  EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input stays open";
}

TEST(TunerunCommandTail, JoinedArgumentsAndTheSongName) {
  struct TailCase {
    std::vector<const char*> arguments;
    std::string tail;
  };
  // Arguments are joined with a single blank and are not trimmed: "my" and "song.sng" become "my
  // song.sng", and blanks within an argument stay.
  const TailCase tails[] = {
      {{}, ""},
      {{"mysong.sng"}, "mysong.sng"},
      {{"my", "song.sng"}, "my song.sng"},
      {{"  x "}, "  x "},
  };
  for (const TailCase& c : tails) EXPECT_EQ(commandTail(c.arguments), c.tail);

  struct NameCase {
    std::string tail;
    std::string name;
  };
  // Only leading blanks are dropped; a leading tab and trailing blanks remain part of the name.
  // Upper-casing touches a to z alone, so the byte E4 passes through unchanged whatever the
  // locale.
  const NameCase names[] = {
      {"mysong.sng", "MYSONG.SNG"},
      {"  MySong.sng", "MYSONG.SNG"},
      {"my song.sng  ", "MY SONG.SNG  "},
      {"\tzz", "\tZZ"},
      {"a\xE4z-1", "A\xE4Z-1"},
      {"   ", ""},
      {"", ""},
  };
  for (const NameCase& c : names) EXPECT_EQ(songNameFromTail(c.tail), c.name) << c.tail;
}

}  // namespace
}  // namespace tunedeck
