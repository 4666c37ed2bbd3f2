// The test support every suite stands on: what a scope put in force is gone
// at its end, and a scratch folder is gone with everything in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/testing/error_hook_scope.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_folder.h"

namespace tunedeck::testing {
namespace {

namespace fs = std::filesystem;

// Which handler answers, by the resolution it gives.
Resolution answer() { return currentErrorHandler()(ErrorKind::Overflow); }

TEST(ErrorHookScope, PutsBackWhatWasInForceBefore) {
  std::vector<std::string> told;
  {
    const ErrorHookScope outer([](ErrorKind) { return Resolution::Continue; });
    setFatalHook([&told](std::string_view message) { told.emplace_back(message); });
    {
      const ErrorHookScope inner([](ErrorKind) { return Resolution::Retry; });
      EXPECT_EQ(answer(), Resolution::Retry);
      setFatalHook({});
    }
    EXPECT_EQ(answer(), Resolution::Continue);
    ASSERT_TRUE(currentFatalHook());
    currentFatalHook()("Overflow");
    {
      // As the shell's error trap does: the code under test installs its own.
      const ErrorHookScope keeping;
      setErrorHandler([](ErrorKind) { return Resolution::End; });
      EXPECT_EQ(answer(), Resolution::End);
    }
    EXPECT_EQ(answer(), Resolution::Continue);
  }
  EXPECT_EQ(told, std::vector<std::string>{"Overflow"});
  EXPECT_FALSE(currentErrorHandler());
  EXPECT_FALSE(currentFatalHook());
}

TEST(ErrorHookScope, AnEmptyHandlerLeavesNoRecovery) {
  const ErrorHookScope recovering([](ErrorKind) { return Resolution::Continue; });
  const ErrorHookScope none{ErrorHandler{}};
  EXPECT_EXIT(raiseError(ErrorKind::DiskFull), ::testing::ExitedWithCode(1), "Disk full");
}

TEST(ScratchFolder, IsFreshAndGoesWithEverythingInIt) {
  const fs::path working = fs::current_path();
  fs::path apart;
  fs::path entered;
  {
    const ScratchFolder first("support");
    const ScratchFolder second("support", ScratchUse::Entered);
    apart = first.path();
    entered = second.path();
    EXPECT_NE(apart, entered);
    EXPECT_TRUE(fs::is_directory(apart));
    EXPECT_TRUE(fs::is_empty(apart));
    EXPECT_TRUE(fs::equivalent(apart.parent_path(), fs::temp_directory_path())) << apart;
    EXPECT_EQ(apart.filename().string().rfind("tunedeck-support-", 0), 0u) << apart;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), entered)) << fs::current_path();
    ASSERT_TRUE(writeBytes("song.sng", "55,8,1\r\n"));
    EXPECT_EQ(readBytes(entered / "song.sng"), "55,8,1\r\n");
    fs::create_directories(apart / "inner");
    ASSERT_TRUE(writeBytes(apart / "inner" / "kept.sng", "0,0,1\r\n"));
  }
  EXPECT_EQ(fs::current_path(), working);
  EXPECT_FALSE(fs::exists(apart));
  EXPECT_FALSE(fs::exists(entered));
}

}  // namespace
}  // namespace tunedeck::testing
