// The steps of a save failing one by one: a write, a sync, the rename, the
// folder's sync, and the file-size limit.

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

#include "base/testing/error_hook_scope.h"
#include "base/testing/file_bytes.h"
#include "songfile/file_calls.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"
#include "songfile/testing/song_folder.h"

namespace tunedeck {
namespace {

using testing::ErrorHookScope;
using testing::injection;
using testing::Injection;
using testing::kA;
using testing::readBytes;
using testing::SongFolder;
using testing::songOf;
using testing::textOf;

using testing::writeBytes;

// Each step of a save failing in turn: the old bytes stay, no temporary is
// left, and the error reaches the hook once.
struct StepFailure {
  const char* name;
  Injection injection;
  ErrorKind error;
};

class SaveStepFailure : public SongFolder, public ::testing::WithParamInterface<std::tuple<StepFailure, bool>> {};

TEST_P(SaveStepFailure, LeavesTheOldBytesAndNoTemporary) {
  const auto& [step, noUnnamedFiles] = GetParam();
  const std::string old = "33.1905,8,1\r\n";
  writeBytes("song.sng", old);
  injection() = step.injection;
  injection().noUnnamedFiles = noUnnamedFiles;

  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  Outcome written = Outcome::Done;
  for (const NoteRecord& record : songOf(20000, 55)) {
    if (writeNoteRecord(record) != Outcome::Done) written = Outcome::Skipped;
  }
  const Outcome closed = closeSong();
  EXPECT_TRUE(written == Outcome::Skipped || closed == Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{step.error});
  EXPECT_EQ(readBytes("song.sng"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

Injection failingWrite(int at, int error) {
  Injection in;
  in.failWriteAt = at;
  in.writeError = error;
  return in;
}

Injection failingFsync(int error) {
  Injection in;
  in.failFsyncAt = 0;
  in.fsyncError = error;
  return in;
}

Injection failingRename(int error) {
  Injection in;
  in.renameError = error;
  return in;
}

const StepFailure kStepFailures[] = {
    {"first_block_disk_full", failingWrite(0, ENOSPC), ErrorKind::DiskFull},
    {"third_block_too_large", failingWrite(2, EFBIG), ErrorKind::DiskFull},
    {"fourth_block_io_error", failingWrite(3, EIO), ErrorKind::DeviceIoError},
    {"fsync_io_error", failingFsync(EIO), ErrorKind::DeviceIoError},
    {"fsync_disk_full", failingFsync(ENOSPC), ErrorKind::DiskFull},
    {"rename_refused", failingRename(EACCES), ErrorKind::PathFileAccessError},
    {"rename_io_error", failingRename(EIO), ErrorKind::DeviceIoError},
    {"pipe_reader_gone", failingWrite(1, EPIPE), ErrorKind::DeviceIoError},
};

INSTANTIATE_TEST_SUITE_P(Steps, SaveStepFailure,
                         ::testing::Combine(::testing::ValuesIn(kStepFailures), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_named_temporary" : "_unnamed_temporary");
                         });

TEST_F(SongFolder, FailedFolderSyncIsReportedAfterTheNewBytesAreInPlace) {
  writeBytes("song.sng", "old\r\n");
  injection().failFsyncAt = 1;  // the file's fsync passes, the folder's fails
  injection().fsyncError = EIO;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DeviceIoError});
  EXPECT_EQ(readBytes("song.sng"), "55,8,9\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

TEST_F(SongFolder, FailedSaveIsReportedOnceAndTheRestGoesNowhere) {
  writeBytes("song.sng", "old\r\n");
  injection().failWriteAt = 0;
  injection().writeError = ENOSPC;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  std::vector<Outcome> outcomes;
  for (const NoteRecord& record : songOf(10000, 55)) outcomes.push_back(writeNoteRecord(record));
  EXPECT_EQ(outcomes.front(), Outcome::Done);  // still in the block
  EXPECT_EQ(outcomes.back(), Outcome::Skipped);
  EXPECT_EQ(closeSong(), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::DiskFull});
  EXPECT_EQ(readBytes("song.sng"), "old\r\n");
}

TEST_F(SongFolder, RetriedCommitDoesNotTurnAFailureIntoSuccess) {
  writeBytes("song.sng", "old\r\n");
  injection() = failingFsync(EIO);
  resolution_ = Resolution::Retry;
  ASSERT_EQ(openSongForWriting("song.sng"), Outcome::Done);
  alreadyReported(writeNoteRecord(kA));
  EXPECT_EQ(closeSong(), Outcome::Ended);
  EXPECT_EQ(readBytes("song.sng"), "old\r\n");
}

// Writes the song in a forked child under a file-size limit, with SIGXFSZ
// as given; the child exits 0 when the limit reached the error hook as Disk
// full. Returns its wait status.
int writeInChildUnderSizeLimit(const std::vector<NoteRecord>& song, WriteMode mode, rlim_t bytes,
                               void (*sizeSignal)(int)) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, sizeSignal);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    songFileCalls() = realSongFileCalls();
    ErrorKind seen = ErrorKind::IllegalFunctionCall;
    const ErrorHookScope hooks([&seen](ErrorKind kind) {
      seen = kind;
      return Resolution::Continue;
    });
    if (openSongForWriting("song.sng", mode) != Outcome::Done) ::_exit(2);
    for (const NoteRecord& record : song) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
    ::_exit(seen == ErrorKind::DiskFull ? 0 : 1);
  }
  int status = -1;
  if (child > 0) ::waitpid(child, &status, 0);
  return status;
}

// A forked writer meets a real limit: a file-size limit makes the kernel cut
// the temporary short (EFBIG), as a full disk would.
TEST_F(SongFolder, FileSizeLimitInAChildLeavesTheOldFile) {
  const std::string old = "0,0,0\r\n";
  writeBytes("song.sng", old);
  const int status = writeInChildUnderSizeLimit(songOf(10000, 55), WriteMode::Replace, 4096, SIG_IGN);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see Disk full";
  EXPECT_EQ(readBytes("song.sng"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
}

// The limit as a user's shell sets it, with its signal left as it was: the
// writer meets it as a full disk instead of being ended by SIGXFSZ, a save
// leaves the old file, and a recording keeps only whole records.
TEST_F(SongFolder, FileSizeLimitWithItsSignalIsADiskFull) {
  const std::string old = "0,0,0\r\n";
  constexpr rlim_t kLimit = 4096;
  const std::vector<NoteRecord> song = songOf(1000, 55);
  std::string wholeRecordsWithinLimit;
  for (const NoteRecord& record : song) {
    const std::string line = textOf({record});
    if (wholeRecordsWithinLimit.size() + line.size() > kLimit) break;
    wholeRecordsWithinLimit += line;
  }
  for (const WriteMode mode : {WriteMode::Replace, WriteMode::Streaming}) {
    const bool streaming = mode == WriteMode::Streaming;
    SCOPED_TRACE(streaming ? "recording" : "save");
    writeBytes("song.sng", old);
    const int status = writeInChildUnderSizeLimit(song, mode, kLimit, SIG_DFL);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see Disk full";
    EXPECT_EQ(readBytes("song.sng"), streaming ? wholeRecordsWithinLimit : old);
    EXPECT_EQ(entries(), std::vector<std::string>{"song.sng"});
  }
}

}  // namespace
}  // namespace tunedeck
