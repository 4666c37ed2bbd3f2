#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tunedeck::test_support {
namespace {

using std::chrono::milliseconds;

// Whether the process is gone or a zombie (ended, waiting for its new parent).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool endsWithin(pid_t pid, milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    ::usleep(5000);
  }
  return true;
}

// A shell that leaves in its group a process that ignores SIGTERM, tells its
// id and waits to be ended.
struct Leaver {
  explicit Leaver(const std::filesystem::path& file)
      : child({"/bin/sh", "-c",
               "sh -c 'trap \"\" TERM; while :; do sleep 1; done' & echo $! > '" + file.string() + "'; wait"},
              {}) {
    for (int i = 0; i < 1000 && leftBehind <= 0; ++i) {
      std::ifstream in(file);
      if (!(in >> leftBehind)) ::usleep(5000);
    }
  }
  ChildProcess child;
  pid_t leftBehind = -1;
};

class ChildGroups : public ::testing::Test {
 protected:
  void TearDown() override {
    std::filesystem::remove(file);
    if (leftBehind > 0 && !ended(leftBehind)) ::kill(leftBehind, SIGKILL);
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tunedeck-child-group-" + std::to_string(::getpid()));
  pid_t leftBehind = -1;
};

// Stopped while it runs, the child's group is ended with it, before the child
// is collected: what it left there goes too.
TEST_F(ChildGroups, StopEndsWhatTheChildLeftInItsGroup) {
  Leaver leaver(file);
  leftBehind = leaver.leftBehind;
  ASSERT_GT(leftBehind, 0);
  leaver.child.stop();
  EXPECT_EQ(leaver.child.pid(), -1);
  EXPECT_TRUE(endsWithin(leftBehind, milliseconds(5000))) << "process " << leftBehind << " was left running";
}

// Once the child is collected its id, and its group's, may be anyone's: no
// signal goes there any more, so what it left in the group is not touched.
TEST_F(ChildGroups, AChildAlreadyCollectedIsNotSignalledThroughItsGroup) {
  {
    Leaver leaver(file);
    leftBehind = leaver.leftBehind;
    ASSERT_GT(leftBehind, 0);
    leaver.child.signal(SIGTERM);
    ASSERT_TRUE(leaver.child.wait(milliseconds(5000)));
  }  // destroyed: stop() on a collected child
  ::usleep(50'000);
  EXPECT_FALSE(ended(leftBehind)) << "a group signalled after its leader was collected";
}

}  // namespace
}  // namespace tunedeck::test_support
