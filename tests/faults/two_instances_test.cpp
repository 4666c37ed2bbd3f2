// Two tunedeck instances in one folder, both recording: the second meets the
// missing-file recovery's message and is back at its menu, while the first
// records on and "current.sng" keeps every record it wrote whole.

#include <gtest/gtest.h>

#include "tests/faults/fault_folder.h"
#include "tests/faults/tunedeck_steps.h"

namespace tunedeck::faults {
namespace {

TEST(TwoInstances, TheSecondRecordingIsRefusedAndCutsNoRecordOfTheFirst) {
  FaultFolder folder;
  const auto first = startAtMenu(tunedeckIn(folder.path()));
  const auto second = startAtMenu(tunedeckIn(folder.path()));
  ASSERT_TRUE(first && second);

  // Sustain mode writes a record every tick, so the first writes all along.
  ASSERT_TRUE(startRecording(*first));
  first->send("s");
  second->send("r");
  ASSERT_TRUE(second->waitForText(19, 23, kRecoveryMessage, kPatience)) << second->screenText();
  second->send(" ");
  EXPECT_TRUE(waitForMenu(*second)) << second->screenText();
  first->send("q");
  ASSERT_TRUE(waitForMenu(*first)) << first->screenText();
  const std::optional<std::string> recorded = fileBytes(folder.path() / "current.sng");
  ASSERT_TRUE(recorded);
  EXPECT_FALSE(recorded->empty());
  EXPECT_TRUE(wholeSongLines(*recorded)) << recorded->substr(0, 200);

  // Once the first has finished, the second records as usual.
  ASSERT_TRUE(startRecording(*second));
  second->send("fq");
  ASSERT_TRUE(waitForMenu(*second)) << second->screenText();
  EXPECT_EQ(fileBytes(folder.path() / "current.sng"), "32.7,8,9\r\n");
  for (PtySession* session : {first.get(), second.get()}) {
    session->send("\x1b");
    EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
  }
}

}  // namespace
}  // namespace tunedeck::faults
