#include "shell/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/furniture.h"
#include "shell/testing/screen_checks.h"
#include "shell/testing/shell_rig.h"
#include "base/testing/file_bytes.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"

namespace tunedeck {
namespace {

using namespace std::chrono_literals;
using testing::ProgramEnded;
using testing::readBytes;
using testing::repeatedText;
using testing::writeBytes;

class ErrorTrapTest : public ::testing::Test {
 protected:
  std::vector<int> toneFrequencies() const {
    std::vector<int> frequencies;
    for (const ScheduledTone& tone : rig.audio.tones()) frequencies.push_back(tone.frequency);
    return frequencies;
  }

  testing::ShellRig rig{testing::RigFolder::Fresh};
  Shell& shell = rig.shell;
};

TEST_F(ErrorTrapTest, WithoutRecoveryInForceAFailureEndsTheProgramWithItsMessage) {
  EXPECT_FALSE(shell.state.recoveryInForce.has_value());
  try {
    raiseError(ErrorKind::IllegalFunctionCall);
    FAIL() << "the program went on";
  } catch (const ProgramEnded& ended) {
    EXPECT_STREQ(ended.what(), "Illegal function call");
  }
}

TEST_F(ErrorTrapTest, MissingFileRecoveryWarnsBuzzesWaitsAndFallsBackInPlayback) {
  drawScreenFrame(rig.console);
  const Screen frame = rig.console.screen();
  writeBytes("DEFAULT.sng", "55,8,9\r\n55,8,9\r\n");
  shell.state.currentMode = Mode::Playback;
  shell.state.currentFile = "nosuch.sng";
  putRecoveryInForce(shell, Recovery::MissingFile);
  rig.backend.pressKeyAt(2s, extendedKey(scan::kF1));
  rig.backend.pressKeyAt(3s, "x");

  EXPECT_EQ(raiseError(ErrorKind::FileNotFound), Resolution::Retry);

  // While it waits for the key, the message blinks bright red on black on row 19.
  const Screen& waiting = rig.backend.keyWaitScreen();
  EXPECT_EQ(waiting.rowCodes(19, 23, 58), "  BAD FILE MODE OR FILE NOT FOUND!  ");
  EXPECT_EQ(waiting.rowCodes(19, 21, 22), frame.rowCodes(19, 21, 22));
  EXPECT_EQ(waiting.rowCodes(19, 59, 60), frame.rowCodes(19, 59, 60));
  const Cell& first = waiting.at(19, 23);
  EXPECT_EQ(first.foreground, 4);
  EXPECT_EQ(first.background, 1);
  EXPECT_TRUE(first.blink);

  // The buzz falls from 140 Hz in steps of 8 and ends on a long 70 Hz tone.
  EXPECT_EQ(toneFrequencies(), (std::vector<int>{140, 132, 124, 116, 108, 100, 92, 84, 76, 70}));
  const std::vector<ScheduledTone>& tones = rig.audio.tones();
  EXPECT_NEAR(std::chrono::duration<double>(tones.front().end - tones.front().start).count(), 0.6 / 18.2, 0.002);
  EXPECT_NEAR(std::chrono::duration<double>(tones.back().end - tones.back().start).count(), 8 / 18.2, 0.002);

  // The first key ends the wait, an extended one too, and only it is taken.
  EXPECT_EQ(rig.console.now(), Nanos(2s));
  EXPECT_EQ(rig.console.pollKey(), "");
  rig.backend.setNow(3s);
  EXPECT_EQ(rig.console.pollKey(), "x");

  // Frame and banner cover the message; the fallback replaces any old file.
  EXPECT_EQ(rig.console.screen().rowCodes(19), frame.rowCodes(19));
  EXPECT_EQ(rig.console.screen().rowCodes(4, 25, 56), "  TUNEDECK - PC music keyboard  ");
  EXPECT_EQ(shell.state.currentFile, "DEFAULT.sng");
  EXPECT_EQ(readBytes("DEFAULT.sng"), "0,0,0\r\n");
}

TEST_F(ErrorTrapTest, MissingFileRecoveryOutsidePlaybackWritesNothing) {
  for (const Mode mode : {Mode::Record, Mode::Audition, Mode::Editor, Mode::None}) {
    shell.state.currentMode = mode;
    shell.state.currentFile = "current.sng";
    putRecoveryInForce(shell, Recovery::MissingFile);
    rig.backend.typeKeys({" "});
    EXPECT_EQ(raiseError(ErrorKind::PathFileAccessError), Resolution::Retry);
    EXPECT_EQ(shell.state.currentFile, "DEFAULT.sng");
    EXPECT_FALSE(std::filesystem::exists("DEFAULT.sng"));
    EXPECT_TRUE(std::filesystem::is_empty(rig.folder()));
  }
}

struct TemplateCase {
  Mode mode;
  const char* record;
};

class TemplateRecoveryTest : public ErrorTrapTest, public ::testing::WithParamInterface<TemplateCase> {};

// Silent: no screen change, no tone, no key taken.
TEST_P(TemplateRecoveryTest, ReplacesDefaultSongWithOneHundredNotes) {
  writeBytes("default.sng", "55,8,9\r\n");
  drawScreenFrame(rig.console);
  const Screen before = rig.console.screen();
  shell.state.currentMode = GetParam().mode;
  shell.state.currentFile = "nosuch.sng";
  putRecoveryInForce(shell, Recovery::Template);

  EXPECT_EQ(raiseError(ErrorKind::FileNotFound), Resolution::Retry);

  EXPECT_EQ(shell.state.currentFile, "default.sng");
  EXPECT_EQ(readBytes("default.sng"), repeatedText(GetParam().record, 100));
  EXPECT_EQ(rig.console.screen(), before);
  EXPECT_TRUE(rig.audio.tones().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, TemplateRecoveryTest,
                         ::testing::Values(TemplateCase{Mode::Editor, "0,8,9\r\n"},
                                           TemplateCase{Mode::Save, "0,0,0\r\n"},
                                           TemplateCase{Mode::Playback, "0,0,0\r\n"}));

TEST_F(ErrorTrapTest, RenameRecoveryOnlyNotesTheFailureAndGoesOn) {
  drawScreenFrame(rig.console);
  const Screen before = rig.console.screen();
  shell.state.currentMode = Mode::Save;
  shell.state.currentFile = "mysong.sng";
  shell.state.renameFailed = RenameFlag::Clear;
  // The editor's template recovery is no longer in force once the rename one is.
  putRecoveryInForce(shell, Recovery::Template);
  putRecoveryInForce(shell, Recovery::Rename);

  EXPECT_EQ(raiseError(ErrorKind::FileAlreadyExists), Resolution::Continue);

  EXPECT_EQ(shell.state.renameFailed, RenameFlag::Set);
  EXPECT_EQ(shell.state.currentFile, "mysong.sng");
  EXPECT_EQ(rig.console.screen(), before);
  EXPECT_TRUE(std::filesystem::is_empty(rig.folder()));
}

TEST_F(ErrorTrapTest, ARetriedOpenFollowsTheFallbackName) {
  shell.state.currentMode = Mode::Playback;
  shell.state.currentFile = "nosuch.sng";
  putRecoveryInForce(shell, Recovery::MissingFile);
  rig.backend.typeKeys({" "});

  ASSERT_EQ(openSongForReading(shell.state.currentFile), Outcome::Done);
  NoteRecord record{1, 1, 1};
  ASSERT_FALSE(atEndOfSong());
  EXPECT_EQ(readNoteRecord(record), Outcome::Done);
  EXPECT_EQ(record, (NoteRecord{0, 0, 0}));
  EXPECT_TRUE(atEndOfSong());
}

TEST_F(ErrorTrapTest, TheEditorsRetriedOpenFindsTheTemplate) {
  shell.state.currentMode = Mode::Editor;
  shell.state.currentFile = "nosuch.sng";
  putRecoveryInForce(shell, Recovery::Template);

  ASSERT_EQ(openSongForReading(shell.state.currentFile), Outcome::Done);
  int records = 0;
  NoteRecord record;
  while (!atEndOfSong() && readNoteRecord(record) == Outcome::Done) {
    EXPECT_EQ(record, (NoteRecord{0, 8, 9}));
    ++records;
  }
  EXPECT_EQ(records, 100);
}

// Recording's missing-file recovery writes nothing, so the retried open
// fails again: it must end instead of running the recovery for ever.
TEST_F(ErrorTrapTest, ARetryThatFailsAgainEndsAfterOneRecovery) {
  shell.state.currentMode = Mode::Record;
  shell.state.currentFile = "nosuch.sng";
  putRecoveryInForce(shell, Recovery::MissingFile);
  rig.backend.typeKeys({" ", " "});

  EXPECT_EQ(openSongForReading(shell.state.currentFile), Outcome::Ended);

  EXPECT_EQ(rig.audio.tones().size(), 10u) << "the buzz sounded more than once";
  rig.backend.setNow(rig.backend.lastScriptedTime());
  EXPECT_EQ(rig.console.pollKey(), " ") << "the recovery waited for more than one key";
}

// A failure while a recovery runs is not trapped again: here "DEFAULT.sng"
// cannot be created because a folder has its name.
TEST_F(ErrorTrapTest, AFailureInsideARecoveryEndsTheProgram) {
  std::filesystem::create_directory("DEFAULT.sng");
  shell.state.currentMode = Mode::Playback;
  putRecoveryInForce(shell, Recovery::MissingFile);
  rig.backend.typeKeys({" "});

  EXPECT_THROW(raiseError(ErrorKind::FileNotFound), ProgramEnded);

  // The running flag does not outlive the recovery.
  std::filesystem::remove("DEFAULT.sng");
  rig.backend.typeKeys({" "});
  EXPECT_EQ(raiseError(ErrorKind::FileNotFound), Resolution::Retry);
  EXPECT_EQ(readBytes("DEFAULT.sng"), "0,0,0\r\n");
}

// In the editor a template that cannot be written gives up instead: the
// operation it recovers fails, and the program (with the song on screen) goes on.
TEST_F(ErrorTrapTest, ATemplateThatCannotBeWrittenEndsTheProgramOnlyOutsideTheEditor) {
  std::filesystem::create_directory("default.sng");
  putRecoveryInForce(shell, Recovery::Template);
  shell.state.currentMode = Mode::Editor;
  shell.state.currentFile = "mysong.sng";
  EXPECT_EQ(raiseError(ErrorKind::DiskFull), Resolution::End);
  EXPECT_EQ(shell.state.currentFile, "default.sng");
  EXPECT_TRUE(std::filesystem::is_directory("default.sng"));

  // What stays is the program's end for a failure inside any other recovery run.
  shell.state.currentMode = Mode::Audition;
  EXPECT_THROW(raiseError(ErrorKind::DiskFull), ProgramEnded);

  // The giving up belongs to that one write: a later fallback that works is retried on.
  std::filesystem::remove("default.sng");
  shell.state.currentMode = Mode::Editor;
  EXPECT_EQ(raiseError(ErrorKind::FileNotFound), Resolution::Retry);
  EXPECT_EQ(readBytes("default.sng"), repeatedText("0,8,9\r\n", 100));
}

TEST_F(ErrorTrapTest, WaitForAnyKeySleepsUntilTheKeyArrives) {
  rig.backend.pressKeyAt(5s, "q");
  rig.backend.pressKeyAt(6s, "w");
  waitForAnyKey(rig.console);
  EXPECT_EQ(rig.console.now(), Nanos(5s));
  EXPECT_EQ(rig.console.pollKey(), "");
}

}  // namespace
}  // namespace tunedeck

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::repeatedText;
using testing::writeBytes;

// The bytes of the working file in whatever case it has on disk; nothing when absent.
std::optional<std::string> workingFileBytes() {
  const std::optional<std::string> entry = findEntryIgnoringCase(".", "default.sng");
  if (!entry) return std::nullopt;
  return readBytes(*entry);
}

// A song found in the working file is moved to the next free name before a
// fallback rewrites it, and the user is told where; a working file that is
// absent or holds only a fallback's rests is rewritten as before.
TEST_F(ErrorTrapTest, FallbacksKeepASongFoundInTheWorkingFile) {
  const std::string song = "55,8,9\r\n62,16,18\r\n";
  const std::string silent = "0,0,0\r\n";
  const std::string hundredRests = repeatedText("0,8,9\r\n", 100);
  struct Case {
    const char* what;
    Recovery recovery;
    Mode mode;
    std::optional<std::string> before;  // "default.sng" before
    std::string after;                  // the working file after, in any case
    bool kept;                          // the song is in default1.sng
  };
  const Case cases[] = {
      {"playback, no working file", Recovery::MissingFile, Mode::Playback, std::nullopt, silent, false},
      {"playback, the silent record", Recovery::MissingFile, Mode::Playback, silent, silent, false},
      {"playback, the template", Recovery::MissingFile, Mode::Playback, hundredRests, silent, false},
      {"playback, a song", Recovery::MissingFile, Mode::Playback, song, silent, true},
      {"editor, no working file", Recovery::Template, Mode::Editor, std::nullopt, hundredRests, false},
      {"editor, the template", Recovery::Template, Mode::Editor, hundredRests, hundredRests, false},
      {"editor, the silent record", Recovery::Template, Mode::Editor, silent, hundredRests, false},
      {"editor, a song", Recovery::Template, Mode::Editor, song, hundredRests, true},
  };
  const std::string message = " The song in default.sng is kept as default1.sng.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"default.sng", "DEFAULT.sng", "default1.sng"}) std::filesystem::remove(name);
    if (c.before) writeBytes("default.sng", *c.before);
    drawScreenFrame(rig.console);
    const Screen frame = rig.console.screen();
    shell.state.keptSongMessage.reset();
    shell.state.currentMode = c.mode;
    shell.state.currentFile = "nosuch.sng";
    putRecoveryInForce(shell, c.recovery);
    if (c.recovery == Recovery::MissingFile) rig.backend.pressKeyAt(rig.console.now() + Nanos(1s), " ");

    EXPECT_EQ(raiseError(ErrorKind::FileNotFound), Resolution::Retry);
    EXPECT_EQ(workingFileBytes(), c.after);
    EXPECT_EQ(std::filesystem::exists("default1.sng"), c.kept);
    if (c.kept) {
      EXPECT_EQ(readBytes("default1.sng"), song);
    }
    if (c.recovery == Recovery::MissingFile) {
      // Said on row 21 while the failure's message waits for its key.
      const Screen& waiting = rig.backend.keyWaitScreen();
      if (c.kept) {
        EXPECT_EQ(waiting.rowCodes(21, 23, 22 + static_cast<int>(message.size())), message);
        EXPECT_EQ(waiting.at(21, 24).foreground, 14);
      } else {
        EXPECT_EQ(waiting.rowCodes(21), frame.rowCodes(21));
      }
      EXPECT_FALSE(shell.state.keptSongMessage.has_value());
    } else {
      // The editor says it on row 21 once its screen is drawn.
      EXPECT_EQ(shell.state.keptSongMessage, c.kept ? std::optional<std::string>(message) : std::nullopt);
      EXPECT_EQ(rig.console.screen(), frame);
    }
  }
}

}  // namespace
}  // namespace tunedeck
