// The built tunedeck on a disk that is full, a folder that is read-only, and
// a file-size limit, while it records and while the editor saves: each
// failure shows on screen (the missing-file recovery's message or the
// editor's "Save failed", also where the template recovery cannot write
// "default.sng" either), the program goes on with the song still in the
// editor, and every song saved before keeps its bytes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/faults/fault_folder.h"
#include "tests/faults/tunedeck_steps.h"

namespace tunedeck::faults {
namespace {

constexpr std::size_t kSmallDisk = 256 * 1024;
constexpr std::string_view kFiller = "filler";

// The keys that make the recording fail (a note whose record cannot be
// written, or [R] where "current.sng" cannot be made): the recovery's message
// until a key, then the Main menu again.
void expectRecordingFailsToTheMenu(PtySession& session, std::string_view keys) {
  session.send(keys);
  ASSERT_TRUE(session.waitForText(19, 23, kRecoveryMessage, kPatience))
      << session.screenText() << (session.running() ? "" : "the program ended: ")
      << session.waitForExit(milliseconds(0)).value_or(pty::ExitStatus{});
  session.send(" ");
  EXPECT_TRUE(waitForMenu(session)) << session.screenText();
}

// [S] on a loaded song that cannot be written, where the template recovery
// cannot write "default.sng" either: "Save failed", the edit stays on screen,
// the next [S] asks for a name, and Esc asks before it leaves the unsaved song.
void expectSaveFailsAndTheSongStays(PtySession& session, std::string_view songName) {
  session.send("cs");
  ASSERT_TRUE(
      session.waitForText(21, 5, " Save failed: " + std::string(songName) + " could not be written.", kPatience))
      << session.screenText() << (session.running() ? "" : "the program ended: ")
      << session.waitForExit(milliseconds(0)).value_or(pty::ExitStatus{});
  // The cursor cell blinks; the wait catches its shown phase.
  EXPECT_TRUE(session.waitForText(4, 16, "C ", kPatience)) << session.screenText();
  session.send("s");
  EXPECT_TRUE(session.waitForTextAnywhere(" Enter file name to save as", kPatience)) << session.screenText();
  session.send("\x1b");
  EXPECT_TRUE(session.waitForText(21, 5, " Save failed: default.sng could not be written.", kPatience))
      << session.screenText();
  // The changes were not saved: Esc asks, and Esc again leaves.
  session.send("\x1b");
  EXPECT_TRUE(session.waitForText(21, 5, " Unsaved changes:", kPatience)) << session.screenText();
  session.send("\x1b");
  ASSERT_TRUE(waitForMenu(session)) << session.screenText();
  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
}

TEST(FullDisk, RecordingShowsTheRecoveryAndASaveUnderANewNameSaysSaveFailed) {
  FaultFolder folder;
  std::string why;
  if (!folder.mountSmallDisk(kSmallDisk, why)) GTEST_SKIP() << why;
  const std::string workingSong = songOfRecords(5);
  folder.writeFile("default.sng", workingSong);
  folder.fillDisk(kFiller);
  const auto session = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(session);

  ASSERT_TRUE(startRecording(*session));
  expectRecordingFailsToTheMenu(*session, "f");

  // The working song named in the Save-as prompt: the rename needs no space,
  // the new content does, and the editor says so.
  ASSERT_TRUE(openInEditor(*session, "default"));
  session->send("cs");
  ASSERT_TRUE(session->waitForTextAnywhere(" Enter file name to save as", kPatience)) << session->screenText();
  session->send("tune\r");
  EXPECT_TRUE(session->waitForText(21, 5, " Save failed: tune.sng could not be written.", kPatience))
      << session->screenText();
  session->send("\x1b");
  EXPECT_TRUE(session->waitForText(21, 5, " Unsaved changes:", kPatience)) << session->screenText();
  session->send("\x1b");
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  session->send("\x1b");
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();

  auto contents = folder.contents();
  contents.erase(std::string(kFiller));
  const std::map<std::string, std::string> expected{{"current.sng", ""}, {"tune.sng", workingSong}};
  EXPECT_EQ(contents, expected);
}

TEST(ReadOnlyFolder, RecordingShowsTheRecoveryAndASaveSaysSaveFailedAndKeepsTheSong) {
  FaultFolder folder;
  std::string why;
  // As root only a read-only disk refuses writes; other users meet a folder without write permission.
  if (::geteuid() == 0 && !folder.mountSmallDisk(kSmallDisk, why)) GTEST_SKIP() << why;
  const std::string song = songOfRecords(5);
  folder.writeFile("mysong.sng", song);
  if (!folder.makeReadOnly(why)) GTEST_SKIP() << why;
  const auto session = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(session);

  expectRecordingFailsToTheMenu(*session, "r");

  ASSERT_TRUE(openInEditor(*session, "mysong"));
  expectSaveFailsAndTheSongStays(*session, "mysong.sng");
  EXPECT_EQ(folder.contents(), (std::map<std::string, std::string>{{"mysong.sng", song}}));
}

// tunerun's export onto a full disk: the old file keeps its bytes and no
// temporary stays behind; the one line says why.
TEST(FullDisk, AnExportLeavesTheOldFileAsItWas) {
  FaultFolder folder;
  std::string why;
  if (!folder.mountSmallDisk(kSmallDisk, why)) GTEST_SKIP() << why;
  const std::string old(32 * 1024, 'o');
  folder.writeFile("song.sng", "55,8,9\r\n");  // 60 kB of WAV at 48000 Hz
  folder.writeFile("out.wav", old);
  folder.fillDisk(kFiller);
  // Its one line goes beside the full disk, which has no room for it.
  const std::filesystem::path errors = folder.path().string() + ".stderr";
  const std::string command = "cd '" + folder.path().string() + "' && '" + pty::builtProgram("tunerun").string() +
                              "' -o out.wav song.sng 2> '" + errors.string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(fileBytes(errors), "tunerun: out.wav: No space left on device\n");
  std::filesystem::remove(errors);
  auto contents = folder.contents();
  contents.erase(std::string(kFiller));
  EXPECT_EQ(contents, (std::map<std::string, std::string>{{"out.wav", old}, {"song.sng", "55,8,9\r\n"}}));
}

// Needs no rights: a limit the user's shell may set too. The first write
// beyond it fails (EFBIG), as a full disk would.
TEST(FileSizeLimit, SustainedRecordingStopsAtItAndASaveSaysSaveFailedAndKeepsTheSong) {
  FaultFolder folder;
  const std::string song = songOfRecords(100);  // 880 bytes, beyond the limit of 512
  folder.writeFile("mysong.sng", song);
  const auto session = startAtMenu(tunedeckIn(folder.path(), "ulimit -f 1"));
  ASSERT_TRUE(session);

  // Sustain mode writes a record every tick, so the limit comes within seconds.
  ASSERT_TRUE(startRecording(*session));
  expectRecordingFailsToTheMenu(*session, "s");
  const std::optional<std::string> recorded = fileBytes(folder.path() / "current.sng");
  ASSERT_TRUE(recorded);
  EXPECT_FALSE(recorded->empty());
  EXPECT_TRUE(wholeSongLines(*recorded)) << "the recording ends in a torn record: ..."
                                         << recorded->substr(recorded->size() -
                                                             std::min<std::size_t>(20, recorded->size()));

  ASSERT_TRUE(openInEditor(*session, "mysong"));
  expectSaveFailsAndTheSongStays(*session, "mysong.sng");
  auto contents = folder.contents();
  contents.erase("current.sng");
  EXPECT_EQ(contents, (std::map<std::string, std::string>{{"mysong.sng", song}}));
}

}  // namespace
}  // namespace tunedeck::faults
