#pragma once
// The tests of the song files share one fixture: each test in a fresh
// working folder with no shipped songs, the errors that reach the error hook
// kept, and the system calls of a save replaced by ones a test makes fail,
// pause or kill at a chosen step; and songs of many records to write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/testing/error_hook_scope.h"
#include "songfile/file_calls.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck::testing {

inline const NoteRecord kA{55, 8, 9};
inline const NoteRecord kRest{0, 8, 9};

inline std::vector<NoteRecord> songOf(int count, float seed) {
  std::vector<NoteRecord> song;
  for (int i = 0; i < count; ++i) {
    song.push_back(NoteRecord{seed + static_cast<float>(i % 97) * 0.25f, static_cast<float>(2 << (i % 6)),
                              static_cast<float>(i % 37) * 0.5625f});
  }
  return song;
}

inline std::string textOf(const std::vector<NoteRecord>& song) {
  std::string text;
  for (const NoteRecord& record : song) appendRecordText(text, record);
  return text;
}

// Failures that tests make happen in one step of writing.
struct Injection {
  int failWriteAt = -1;  // the write call (counted from 0) that fails
  int writeError = 0;
  int failFsyncAt = -1;
  int fsyncError = 0;
  int renameError = 0;
  int fchownError = 0;
  bool noUnnamedFiles = false;
  int writes = 0;
  int fsyncs = 0;
  // Reached by a forked writer at the fsync: it tells its parent and waits to be killed.
  int pauseAtFsyncPipe = -1;
  int pauseAtWritePipe = -1;
};

inline Injection& injection() {
  static Injection state;
  return state;
}

inline void pauseForKill(int pipe) {
  const char byte = 1;
  if (::write(pipe, &byte, 1) == 1) {
    for (;;) ::pause();
  }
}

inline int injectedOpen(const char* path, int flags, mode_t mode) {
  if (injection().noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(path, flags, mode);
}

inline ssize_t injectedWrite(int fd, const void* data, std::size_t size) {
  Injection& in = injection();
  if (in.pauseAtWritePipe >= 0 && in.writes == 1) pauseForKill(in.pauseAtWritePipe);
  if (in.writes++ == in.failWriteAt) {
    errno = in.writeError;
    return -1;
  }
  return ::write(fd, data, size);
}

inline int injectedFsync(int fd) {
  Injection& in = injection();
  if (in.pauseAtFsyncPipe >= 0) pauseForKill(in.pauseAtFsyncPipe);
  if (in.fsyncs++ == in.failFsyncAt) {
    errno = in.fsyncError;
    return -1;
  }
  return ::fsync(fd);
}

inline int injectedRename(const char* from, const char* to) {
  if (injection().renameError != 0) {
    errno = injection().renameError;
    return -1;
  }
  return ::rename(from, to);
}

inline int injectedFchown(int fd, uid_t owner, gid_t group) {
  if (injection().fchownError != 0) {
    errno = injection().fchownError;
    return -1;
  }
  return ::fchown(fd, owner, group);
}

// Each test runs in a fresh working folder with no shipped songs, and records
// the errors that reach the error hook.
class SongFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    setShippedSongsFolder({});
    injection() = Injection{};
    songFileCalls() = SongFileCalls{injectedOpen, injectedWrite, injectedFsync, injectedRename, injectedFchown};
  }

  void TearDown() override {
    alreadyReported(closeSong());
    songFileCalls() = realSongFileCalls();
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void saveSong(const std::string& name, const std::vector<NoteRecord>& song,
                       WriteMode mode = WriteMode::Replace) {
    ASSERT_EQ(openSongForWriting(name, mode), Outcome::Done);
    for (const NoteRecord& record : song) alreadyReported(writeNoteRecord(record));
    alreadyReported(closeSong());
  }

  static std::vector<NoteRecord> loadSong(const std::string& name) {
    std::vector<NoteRecord> song;
    if (openSongForReading(name) != Outcome::Done) return song;
    while (!atEndOfSong()) {
      NoteRecord record;
      if (readNoteRecord(record) != Outcome::Done) break;
      song.push_back(record);
    }
    alreadyReported(closeSong());
    return song;
  }

  TempWorkingFolder folder_;
  std::vector<ErrorKind> errors_;
  Resolution resolution_ = Resolution::Continue;
  // Last, so that the handler goes before the folder closes a song left open.
  const ErrorHookScope hooks_{[this](ErrorKind kind) {
    errors_.push_back(kind);
    return resolution_;
  }};
};

}  // namespace tunedeck::testing
