// The one open song: only a regular file is opened, and opening another
// closes and commits it.

#include "songfile/song_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "songfile/file_calls.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"
#include "songfile/testing/song_folder.h"

namespace tunedeck {
namespace {

namespace fs = std::filesystem;
using testing::kA;
using testing::kRest;
using testing::readBytes;
using testing::SongFolder;

using testing::writeBytes;

// A song is a regular file: a device or FIFO, also behind a link, is never
// opened, so none of them can block, feed zeros without end or be emptied.
TEST_F(SongFolder, NotARegularFileIsBadFileModeForEveryOpen) {
  struct Place {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Place> places{
      {"link to /dev/zero", [] { fs::create_symlink("/dev/zero", "odd.sng"); }},
      {"link to /dev/full", [] { fs::create_symlink("/dev/full", "odd.sng"); }},
      {"FIFO", [] { ASSERT_EQ(::mkfifo("odd.sng", 0644), 0); }},
      {"link to a FIFO",
       [] {
         ASSERT_EQ(::mkfifo("pipe", 0644), 0);
         fs::create_symlink("pipe", "odd.sng");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    place.make();
    const fs::file_type type = fs::symlink_status("odd.sng").type();
    errors_.clear();
    EXPECT_EQ(openSongForReading("ODD.SNG"), Outcome::Skipped);
    EXPECT_EQ(openSongPathForReading("./odd.sng"), Outcome::Skipped);
    EXPECT_EQ(openSongForWriting("odd.sng", WriteMode::Replace), Outcome::Skipped);
    EXPECT_EQ(openSongForWriting("odd.sng", WriteMode::Streaming), Outcome::Skipped);
    EXPECT_EQ(errors_, std::vector<ErrorKind>(4, ErrorKind::BadFileMode));
    EXPECT_EQ(fs::symlink_status("odd.sng").type(), type) << "the entry stays what it was";
    fs::remove("odd.sng");
    fs::remove("pipe");
  }
}

// A FIFO that takes a checked file's place before the open neither blocks it
// nor is written to.
TEST_F(SongFolder, AFifoPutInPlaceAfterTheCheckIsRefusedToo) {
  writeBytes("current.sng", "55,8,9\r\n");
  songFileCalls().open = [](const char* path, int flags, mode_t mode) {
    if (std::string_view(path) == "current.sng") {
      ::unlink(path);
      ::mkfifo(path, 0644);
    }
    return ::open(path, flags, mode);
  };
  EXPECT_EQ(openSongForWriting("current.sng", WriteMode::Streaming), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::BadFileMode});
  EXPECT_TRUE(fs::is_fifo("current.sng"));
}

TEST_F(SongFolder, OpeningAnotherFileClosesAndCommitsTheOpenOne) {
  ASSERT_EQ(openSongForWriting("first.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  ASSERT_EQ(openSongForWriting("second.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kRest));
  alreadyReported(closeSong());
  EXPECT_EQ(readBytes("first.sng"), "55,8,9\r\n");
  EXPECT_EQ(readBytes("second.sng"), "0,8,9\r\n");
}

}  // namespace
}  // namespace tunedeck
