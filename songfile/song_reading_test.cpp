// Reading songs through the file: records across buffer boundaries, line ends,
// the end of the song, and what the recovery changed.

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
using testing::kA;
using testing::readBytes;
using testing::SongFolder;
using testing::songOf;
using testing::textOf;

using testing::writeBytes;

// The bytes on disk are compared before the song is loaded, because a round trip alone would also
// pass if the writer and the reader erred in the same way.
TEST_F(SongFolder, WrittenSongReadsBackAcrossBufferBoundaries) {
  const std::vector<NoteRecord> song = songOf(30000, 32.7f);  // several 64 KiB buffers
  saveSong("long.sng", song);
  EXPECT_EQ(readBytes("long.sng"), textOf(song));
  EXPECT_EQ(loadSong("long.sng"), song);
  EXPECT_TRUE(errors_.empty());
}

// After an LF the reader takes a following CR as its partner; here it meets the '5' of "56" and
// leaves it, so no byte of the second record is lost.
TEST_F(SongFolder, LfOnlyFileFromALinuxEditorReadsLikeCrLf) {
  writeBytes("edited.sng", "55,8,9\n56,8,9\n");
  EXPECT_EQ(loadSong("edited.sng"), (std::vector<NoteRecord>{kA, {56, 8, 9}}));
}

TEST_F(SongFolder, ReadingPastTheEndGoesToTheErrorHook) {
  // The second record has two fields: "8" takes the CR LF with it, and the third field meets the
  // end of the text before it begins, which is InputPastEnd.
  writeBytes("short.sng", "55,8,9\r\n55,8\r\n");
  ASSERT_EQ(openSongForReading("short.sng"), Outcome::Done);
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Done);
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
  EXPECT_TRUE(atEndOfSong());
}

// What is left after the first record, counted without a word to the error hook.
TEST_F(SongFolder, SkippingTheRestCountsItsWholeRecordsSilently) {
  struct Case {
    const char* what;
    std::string text;
    std::int64_t left;
  };
  // A last field that has begun may end with the text, so "4,5,6" without CR LF still counts.
  // 1E+39 makes its record fail with Overflow, and the count stops at the first failure, so the
  // whole "4,5,6" behind it is not counted either.
  const Case cases[] = {
      {"three more", "55,8,9\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n", 3},
      {"a last record without its line end", "55,8,9\r\n1,2,3\r\n4,5,6", 2},
      {"a record cut short at the end is not counted", "55,8,9\r\n1,2,3\r\n4,5\r\n", 1},
      {"a number beyond single precision ends it too", "55,8,9\r\n1E+39,2,3\r\n4,5,6\r\n", 0},
      {"nothing more", "55,8,9\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("song.sng", c.text);
    ASSERT_EQ(openSongForReading("song.sng"), Outcome::Done);
    NoteRecord record;
    ASSERT_EQ(readNoteRecord(record), Outcome::Done);
    EXPECT_EQ(skipRemainingRecords(), c.left);
    // The skipping calls the record reader directly, not through the trap, so the failure that
    // ends the count never becomes a hook call.
    EXPECT_TRUE(errors_.empty());
    // After the last case this leaves no song open, which the check below the loop relies on.
    alreadyReported(closeSong());
  }
  EXPECT_EQ(skipRemainingRecords(), 0) << "no song open";
}

TEST_F(SongFolder, EmptyFileHasNoRecordsButReadingFirstFails) {
  writeBytes("empty.sng", "");
  ASSERT_EQ(openSongForReading("empty.sng"), Outcome::Done);
  EXPECT_TRUE(atEndOfSong());
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
}

// Closing with nothing open is Done and reports nothing, so the two errors come from the read and
// the write alone.
TEST_F(SongFolder, NoFileOpenIsBadFileModeAndAtEnd) {
  NoteRecord record;
  EXPECT_TRUE(atEndOfSong());
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(writeNoteRecord(kA), Outcome::Skipped);
  EXPECT_EQ(closeSong(), Outcome::Done);
  EXPECT_EQ(errors_, (std::vector<ErrorKind>{ErrorKind::BadFileMode, ErrorKind::BadFileMode}));
}

TEST_F(SongFolder, ReadingAWrittenFileIsBadFileMode) {
  ASSERT_EQ(openSongForWriting("w.sng"), Outcome::Done);
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Skipped);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::BadFileMode});
}

TEST_F(SongFolder, RetriedOpenFollowsTheNameTheRecoveryChanged) {
  saveSong("DEFAULT.sng", {NoteRecord{}});
  std::string currentFile = "missing.sng";
  const ErrorHookScope renaming([&](ErrorKind kind) {
    errors_.push_back(kind);
    // The open holds the name by reference, so the retry looks up the changed string; with a copy
    // it would miss the same file again, and this hook would ask for a retry each time.
    currentFile = "DEFAULT.sng";
    return Resolution::Retry;
  });
  EXPECT_EQ(openSongForReading(currentFile), Outcome::Done);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::FileNotFound});
  EXPECT_FALSE(atEndOfSong());
}

TEST_F(SongFolder, RetriedReadAfterTheRecoveryClosedTheFileEnds) {
  writeBytes("short.sng", "55,8\r\n");
  const ErrorHookScope closing([&](ErrorKind kind) {
    errors_.push_back(kind);
    // With the song closed, a second attempt could only meet BadFileMode. If that reached this
    // hook, it would answer Retry again without end, so the read has to come back as Ended with
    // the first error alone recorded.
    alreadyReported(closeSong());
    return Resolution::Retry;
  });
  ASSERT_EQ(openSongForReading("short.sng"), Outcome::Done);
  NoteRecord record;
  EXPECT_EQ(readNoteRecord(record), Outcome::Ended);
  EXPECT_EQ(errors_, std::vector<ErrorKind>{ErrorKind::InputPastEnd});
}

}  // namespace
}  // namespace tunedeck
