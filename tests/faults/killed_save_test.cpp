// kill -9 of the built tunedeck in the middle of an editor save, at each step
// by which the save reaches the disk: the song file holds exactly the old or
// exactly the new bytes, and nothing is left that a user could take for a song;
// the next start removes what is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/faults/call_killer.h"
#include "tests/faults/fault_folder.h"
#include "tests/faults/tunedeck_steps.h"

namespace tunedeck::faults {
namespace {

struct KilledSave {
  const char* name;
  KillPoint point;
  bool newBytes;        // the save was complete on disk when the program died
  bool leftsTemporary;  // its hidden temporary, named for the rename, stays until the next start
};

void PrintTo(const KilledSave& save, std::ostream* out) { *out << save.point; }

class KilledEditorSave : public ::testing::TestWithParam<KilledSave> {};

TEST_P(KilledEditorSave, LeavesTheOldOrTheNewSongWhole) {
  const KilledSave& save = GetParam();
  const std::string oldSong = songOfRecords(12);
  // [C] on note 1 makes its base frequency C's.
  const std::string newSong = "32.7,8,9\r\n" + oldSong.substr(oldSong.find("\r\n") + 2);
  FaultFolder folder;
  folder.writeFile("mysong.sng", oldSong);
  const auto session = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(session);
  ASSERT_TRUE(openInEditor(*session, "mysong"));

  std::string why;
  const auto killer = CallKiller::attach(session->pid(), folder.path(), save.point, why);
  if (!killer) GTEST_SKIP() << why;
  session->send("cs");
  ASSERT_TRUE(killer->waitForKill(kPatience)) << "not killed " << save.point << "\n" << session->screenText();
  EXPECT_EQ(session->waitForExit(kPatience), pty::killedBy(SIGKILL));

  EXPECT_EQ(fileBytes(folder.path() / "mysong.sng"), save.newBytes ? newSong : oldSong);
  EXPECT_EQ(folder.contents().size(), save.leftsTemporary ? 2u : 1u);
  for (const auto& [name, bytes] : folder.contents()) {
    if (name == "mysong.sng") continue;
    // A save cut short may leave its temporary, hidden, so that nobody takes it for a song.
    EXPECT_TRUE(!save.newBytes && name.starts_with(".mysong.sng.")) << "left behind: " << name;
  }
  // The next start clears what the dead program left, and keeps the song.
  const auto next = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(next);
  EXPECT_EQ(folder.contents(), (std::map<std::string, std::string>{{"mysong.sng", save.newBytes ? newSong : oldSong}}));
  next->send(pty::keys::kEscape);
  EXPECT_EQ(next->waitForExit(kPatience), pty::exitedWith(0));
}

const KilledSave kKilledSaves[] = {
    {"BeforeTheWrite", {FileCall::WriteFile, CallSide::Entry}, false, false},
    {"BeforeTheFsync", {FileCall::SyncFile, CallSide::Entry}, false, false},
    {"BeforeTheRename", {FileCall::Rename, CallSide::Entry}, false, true},
    {"AfterTheRename", {FileCall::Rename, CallSide::Exit}, true, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, KilledEditorSave, ::testing::ValuesIn(kKilledSaves),
                         [](const ::testing::TestParamInfo<KilledSave>& step) { return std::string(step.param.name); });

// A song with two names is rewritten in place. Killed at any step, the next
// start puts it right: both names hold the old or the new song whole, row 21
// says so where a rewrite was undone, and no hidden file is left.
struct KilledRewrite {
  const char* name;
  KillPoint point;
  bool newBytes;  // the rewrite was complete when the program died
  bool undone;    // the next start undoes it from the copy
};

void PrintTo(const KilledRewrite& rewrite, std::ostream* out) { *out << rewrite.point; }

class KilledRewriteInPlace : public ::testing::TestWithParam<KilledRewrite> {};

// Centred on the Main menu box's bottom row, between its corners (columns 25-56).
constexpr std::string_view kRestoredNotice = " tune.sng restored after crash  ";

TEST_P(KilledRewriteInPlace, IsPutRightAtTheNextStart) {
  const KilledRewrite& rewrite = GetParam();
  const std::string oldSong = songOfRecords(12);
  const std::string newSong = "32.7,8,9\r\n" + oldSong.substr(oldSong.find("\r\n") + 2);
  FaultFolder folder;
  folder.writeFile("tune.sng", oldSong);
  ASSERT_EQ(::link((folder.path() / "tune.sng").c_str(), (folder.path() / "alias.sng").c_str()), 0);
  {
    const auto session = startAtMenu(tunedeckIn(folder.path()));
    ASSERT_TRUE(session);
    ASSERT_TRUE(openInEditor(*session, "tune"));
    std::string why;
    const auto killer = CallKiller::attach(session->pid(), folder.path(), rewrite.point, why);
    if (!killer) GTEST_SKIP() << why;
    session->send("cs");
    ASSERT_TRUE(killer->waitForKill(kPatience)) << "not killed " << rewrite.point << "\n" << session->screenText();
    EXPECT_EQ(session->waitForExit(kPatience), pty::killedBy(SIGKILL));
  }
  const std::string expected = rewrite.newBytes ? newSong : oldSong;
  // Never empty, whatever the step: the new bytes go over the old ones before anything is cut.
  EXPECT_NE(fileBytes(folder.path() / "tune.sng"), std::string());

  const auto session = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(session);
  if (rewrite.undone) {
    EXPECT_TRUE(session->waitForText(21, 25, kRestoredNotice, kPatience)) << session->screenText();
    session->send("x");  // any key takes the line away
    EXPECT_TRUE(session->waitUntil([&] { return !session->rowContains(21, "restored"); }, kPatience));
  } else {
    EXPECT_FALSE(session->rowContains(21, "restored")) << session->screenText();
  }
  EXPECT_EQ(folder.contents(), (std::map<std::string, std::string>{{"alias.sng", expected}, {"tune.sng", expected}}));
  struct stat status {};
  ASSERT_EQ(::stat((folder.path() / "tune.sng").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 2u) << "both names are still one song";
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0));
}

// The steps of the rewrite in order: the copy's write, its fsync, the
// folder's fsync once the copy has its name, the new bytes' write and fsync,
// the cut and its fsync, the folder's fsync once the copy is gone.
const KilledRewrite kKilledRewrites[] = {
    {"BeforeTheCopy", {FileCall::WriteFile, CallSide::Entry, 1}, false, false},
    {"BeforeTheCopysFsync", {FileCall::SyncFile, CallSide::Entry, 1}, false, false},
    {"BeforeTheFolderHoldsTheCopy", {FileCall::SyncFolder, CallSide::Entry, 1}, false, true},
    {"BeforeTheNewBytes", {FileCall::WriteFile, CallSide::Entry, 2}, false, true},
    {"AfterTheNewBytes", {FileCall::WriteFile, CallSide::Exit, 2}, false, true},
    {"AfterTheNewBytesFsync", {FileCall::SyncFile, CallSide::Exit, 2}, false, true},
    {"AfterTheCut", {FileCall::Truncate, CallSide::Exit, 1}, false, true},
    {"AfterTheCutsFsync", {FileCall::SyncFile, CallSide::Exit, 3}, false, true},
    {"AfterTheCopyWent", {FileCall::SyncFolder, CallSide::Entry, 2}, true, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, KilledRewriteInPlace, ::testing::ValuesIn(kKilledRewrites),
                         [](const ::testing::TestParamInfo<KilledRewrite>& step) {
                           return std::string(step.param.name);
                         });

}  // namespace
}  // namespace tunedeck::faults
