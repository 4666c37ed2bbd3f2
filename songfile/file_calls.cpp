// The real system calls behind file_calls.h, and the table in use.

#include "songfile/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tunedeck {
namespace {

// The system's open is variadic and does not fit the table's three-parameter pointer, hence a
// wrapper; mode matters only when flags create a file.
int openReal(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t writeReal(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int fsyncReal(int fd) { return ::fsync(fd); }
int renameReal(const char* from, const char* to) { return ::rename(from, to); }
int fchownReal(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

}  // namespace

SongFileCalls realSongFileCalls() { return SongFileCalls{openReal, writeReal, fsyncReal, renameReal, fchownReal}; }

SongFileCalls& songFileCalls() {
  // Built on the first call and shared from then on, so an assignment through the reference
  // reaches later callers.
  static SongFileCalls calls = realSongFileCalls();
  return calls;
}

}  // namespace tunedeck
