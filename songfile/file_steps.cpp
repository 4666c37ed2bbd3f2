/*
 * Two ways to put a song on disk are built here from steps that keep no state between calls;
 * descriptors and paths travel in the arguments. For a replacement, openTemporary yields the
 * descriptor, writeAllBytes and syncFile fill it, nameTemporary gives an unnamed file the name a
 * rename needs, and syncFolder follows the rename. For a rewrite in place, makeSafetyCopy comes
 * before the first new byte, and removeSafetyCopy or restoreFromSafetyCopy ends it.
 */
#include "songfile/file_steps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "songfile/file_calls.h"

namespace tunedeck {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

int copyBytes(int from, int to) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (const int error = writeAllBytes(to, block.data(), static_cast<std::size_t>(got)); error != 0) return error;
  }
}

// Puts the copy's bytes into the file from its start and makes them durable.
int writeBack(int copy, int fd) {
  // Emptied first, so that an old song of 100 bytes put back over 300 new ones leaves no tail.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int error = copyBytes(copy, fd); error != 0) return error;
  return syncFile(fd);
}

// nameTemporary links through this folder, so without it an unnamed file could not be given its
// name.
bool canNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

// The start of a hidden name beside the target, cut so that the whole name stays valid.
std::string hiddenNameStart(const std::string& folder, const std::string& target) {
  // "song.sng" in "." gives "./.song.sng."; with at most 200 bytes kept, mkostemp's six letters
  // bring the name to 208, under the usual limit of 255.
  return folder + "/." + std::filesystem::path(target).filename().string().substr(0, 200) + ".";
}

}  // namespace

int openTemporary(const std::string& folder, const std::string& target, mode_t mode, Temporary& temporary) {
  temporary = {};
  if (canNameUnnamedFiles()) {
    temporary.fd = songFileCalls().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (temporary.fd >= 0) return 0;
    // These three mean that unnamed files are not to be had here, so a named one is tried; another
    // error, such as EACCES, is final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  std::string pattern = hiddenNameStart(folder, target) + "XXXXXX";
  temporary.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (temporary.fd < 0) return errno;
  temporary.name = pattern;
  return 0;
}

int nameTemporary(const std::string& folder, const std::string& target, Temporary& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(temporary.fd);
  for (int attempt = 0;; ++attempt) {
    const std::string name =
        hiddenNameStart(folder, target) + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    // The /proc entry is a symbolic link and must be followed to reach the file itself. linkat
    // does not replace an existing name, so EEXIST moves on to the next number, up to 100.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary.name = name;
      return 0;
    }
    if (errno != EEXIST || attempt >= 100) return errno;
  }
}

int writeAllBytes(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = songFileCalls().write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) return ENOSPC;
    // A short write is continued: 4096 of 65536 bytes taken leaves 61440 for the next call.
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

int syncFile(int fd) {
  if (songFileCalls().fsync(fd) == 0 || errno == EINVAL) return 0;
  return errno;
}

int syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Some file systems cannot sync a folder; the entry is all they offer.
  const int error = syncFile(fd);
  ::close(fd);
  return error;
}

int lockSongFile(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

Ownership keepOwnerAndGroup(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid) return Ownership::Kept;
  return songFileCalls().fchown(fd, old.st_uid, old.st_gid) == 0 ? Ownership::Kept : Ownership::NotKept;
}

int makeSafetyCopy(int source, const std::string& file, const std::string& folder, std::string& copyPath) {
  // Cut long names so that the copy's own name stays valid.
  const std::string base = std::filesystem::path(file).filename().string().substr(0, 200);
  std::string pattern = folder + "/." + base + ".old-XXXXXX";
  const int copy = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (copy < 0) return errno;
  int error = ::lseek(source, 0, SEEK_SET) == 0 ? copyBytes(source, copy) : errno;
  if (error == 0) error = syncFile(copy);
  // Copying left the offset at the end; a rewrite starting there would put its bytes after the old
  // ones.
  if (error == 0 && ::lseek(source, 0, SEEK_SET) != 0) error = errno;
  ::close(copy);
  if (error == 0) error = syncFolder(folder);
  if (error != 0) {
    ::unlink(pattern.c_str());
    return error;
  }
  copyPath = pattern;
  return 0;
}

bool restoreFromSafetyCopy(const std::string& copyPath, int fd, const std::string& file) {
  const int copy = ::open(copyPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (copy < 0) return false;
  const int into = fd >= 0 ? fd : ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool whole = into >= 0 && writeBack(copy, into) == 0;
  ::close(copy);
  if (into >= 0 && into != fd) ::close(into);
  // The copy goes only after writeBack's sync has succeeded, as until then it may be the one whole
  // old song.
  if (whole) ::unlink(copyPath.c_str());
  return whole;
}

int removeSafetyCopy(const std::string& copyPath, const std::string& folder) {
  if (::unlink(copyPath.c_str()) != 0) return errno;
  // An error from here comes when the copy's name is already gone.
  return syncFolder(folder);
}

}  // namespace tunedeck
