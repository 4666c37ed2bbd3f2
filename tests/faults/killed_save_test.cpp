// kill -9 of the built tunedeck in the middle of an editor save, at each step
// by which the save reaches the disk: the song file holds exactly the old or
// exactly the new bytes, and nothing is left that a user could take for a song.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/faults/call_killer.h"
#include "tests/faults/fault_folder.h"
#include "tests/faults/tunedeck_steps.h"

namespace tunedeck::faults {
namespace {

struct KilledSave {
  const char* name;
  KillPoint point;
  bool newBytes;  // the save was complete on disk when the program died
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
  for (const auto& [name, bytes] : folder.contents()) {
    if (name == "mysong.sng") continue;
    // A save cut short may leave its temporary, hidden, so that nobody takes it for a song.
    EXPECT_TRUE(!save.newBytes && name.starts_with(".mysong.sng.")) << "left behind: " << name;
  }
}

const KilledSave kKilledSaves[] = {
    {"BeforeTheWrite", {FileCall::WriteFile, CallSide::Entry}, false},
    {"BeforeTheFsync", {FileCall::SyncFile, CallSide::Entry}, false},
    {"BeforeTheRename", {FileCall::Rename, CallSide::Entry}, false},
    {"AfterTheRename", {FileCall::Rename, CallSide::Exit}, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, KilledEditorSave, ::testing::ValuesIn(kKilledSaves),
                         [](const ::testing::TestParamInfo<KilledSave>& step) { return std::string(step.param.name); });

}  // namespace
}  // namespace tunedeck::faults
