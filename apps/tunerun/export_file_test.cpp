/*
 * Replaces an existing file through ExportFile and compares the whole folder afterwards, with
 * unnamed and with named temporaries. One test ends a child process by a signal in mid-write, the
 * other commits. Named temporaries are forced by swapping the open entry of songFileCalls(), which
 * is state shared by the process, so a swap made outside a child has to be undone.
 */
#include "apps/tunerun/export_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "base/testing/file_bytes.h"
#include "songfile/file_calls.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck {
namespace {

using testing::readBytes;
using testing::writeBytes;

// Names and bytes together, so that one comparison catches both wrong content and a leftover
// temporary.
std::map<std::string, std::string> folderContents() {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    contents[entry.path().filename().string()] = readBytes(entry.path());
  }
  return contents;
}

// A file system that cannot make unnamed files, as some cannot: the
// temporary then has a hidden name while it is written.
int openWithoutUnnamedFiles(const char* path, int flags, mode_t mode) {
  // O_TMPFILE contains the bits of O_DIRECTORY, so all of its bits must match; a non-zero test
  // would also catch a plain folder open.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // Going through songFileCalls() here would call this function again without end.
  return realSongFileCalls().open(path, flags, mode);
}

enum class Temporaries { Unnamed, Named };

TEST(ExportFile, ASignalWhileItIsWrittenLeavesTheOldFileAndNoTemporary) {
  const TempWorkingFolder folder;
  for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named}) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) {
      SCOPED_TRACE(std::string(temporaries == Temporaries::Named ? "named, " : "unnamed, ") + strsignal(signal));
      writeBytes("out.wav", "old");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Changes the child's copy of the table only; the parent's stays as it was.
        if (temporaries == Temporaries::Named) songFileCalls().open = openWithoutUnnamedFiles;
        ExportFile file("out.wav");
        // A named temporary is an entry of the folder while it is written, an unnamed one is not.
        const bool entries = folderContents().size() == (temporaries == Temporaries::Named ? 2u : 1u);
        // _exit() skips the destructors, and its status 3 or 4 fails the parent's check for death
        // by the signal.
        if (!file.opened() || !file.write("new bytes") || !entries) ::_exit(3);
        ::raise(signal);
        ::_exit(4);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(folderContents(), (std::map<std::string, std::string>{{"out.wav", "old"}}));
    }
  }
}

TEST(ExportFile, CommittedItTakesTheOldFilesPlaceAndPermissions) {
  const TempWorkingFolder folder;
  for (const Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named}) {
    SCOPED_TRACE(temporaries == Temporaries::Named ? "named" : "unnamed");
    songFileCalls() = realSongFileCalls();
    if (temporaries == Temporaries::Named) songFileCalls().open = openWithoutUnnamedFiles;
    writeBytes("out.wav", "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so it shows the mode
    // was carried over.
    std::filesystem::permissions("out.wav", std::filesystem::perms(0640));
    {
      ExportFile file("out.wav");
      ASSERT_TRUE(file.opened()) << file.error();
      ASSERT_TRUE(file.write("new "));
      ASSERT_TRUE(file.write("bytes"));
      EXPECT_EQ(folderContents()["out.wav"], "old") << "the old file stays until the new one is whole";
      EXPECT_TRUE(file.commit()) << file.error();
    }
    songFileCalls() = realSongFileCalls();
    EXPECT_EQ(folderContents(), (std::map<std::string, std::string>{{"out.wav", "new bytes"}}));
    EXPECT_EQ(std::filesystem::status("out.wav").permissions(), std::filesystem::perms(0640));
  }
}

}  // namespace
}  // namespace tunedeck
