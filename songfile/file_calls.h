#pragma once
// The system calls by which a song reaches the disk, as a table that tests
// replace to make one step of a save fail (a full disk, a failing fsync or
// rename, an owner that cannot be kept) without a broken disk.

#include <sys/types.h>

#include <cstddef>

namespace tunedeck {

struct SongFileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*fchown)(int fd, uid_t owner, gid_t group);
};

// The calls in use; the real ones unless a test changed them.
SongFileCalls& songFileCalls();

// The real system calls.
SongFileCalls realSongFileCalls();

}  // namespace tunedeck
