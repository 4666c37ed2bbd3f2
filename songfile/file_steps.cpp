#include "songfile/file_steps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>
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

// Cuts the file where what was written over its start ends, and makes that durable.
int cutAfterWritten(int fd) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0 || ::ftruncate(fd, end) != 0) return errno;
  return syncFile(fd);
}

// Puts the copy's bytes into the file over its start, and only then cuts off
// what is left beyond them: the file is never emptied first.
int writeBack(int copy, int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int error = copyBytes(copy, fd); error != 0) return error;
  if (const int error = syncFile(fd); error != 0) return error;
  return cutAfterWritten(fd);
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

// ".NAME.PID-N.tmp": the writer's process id tells whether it still runs.
std::string temporaryName(const std::string& folder, const std::string& target, int attempt) {
  return hiddenNameStart(folder, target) + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// Six letters or digits, as mkstemp makes them.
std::string randomSuffix() {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    const auto seed = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::time(nullptr));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 8));
  }
  std::string suffix;
  for (const unsigned char byte : bytes) suffix += kLetters[byte % kLetters.size()];
  return suffix;
}

// Gives the whole, durable copy its ".NAME.old-XXXXXX" name, which it gets
// only now: a copy under that name always holds all of the old bytes.
int nameSafetyCopy(const std::string& folder, const std::string& file, const Temporary& copy, std::string& copyPath) {
  const std::string from = copy.name.empty() ? "/proc/self/fd/" + std::to_string(copy.fd) : copy.name;
  const int follow = copy.name.empty() ? AT_SYMLINK_FOLLOW : 0;
  const std::string start = folder + "/." + std::filesystem::path(file).filename().string().substr(0, 200) + ".old-";
  for (int attempt = 0;; ++attempt) {
    const std::string name = start + randomSuffix();
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), follow) == 0) {
      if (!copy.name.empty()) ::unlink(copy.name.c_str());
      copyPath = name;
      return 0;
    }
    if (errno != EEXIST || attempt >= 100) return errno;
  }
}

}  // namespace

int openTemporary(const std::string& folder, const std::string& target, mode_t mode, Temporary& temporary) {
  temporary = {};
  if (canNameUnnamedFiles()) {
    temporary.fd = songFileCalls().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (temporary.fd >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  // Named with this process's id, so that a later tidy can tell a dead writer's leftover from a live one's.
  for (int attempt = 0;; ++attempt) {
    const std::string name = temporaryName(folder, target, attempt);
    temporary.fd = songFileCalls().open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (temporary.fd >= 0) {
      temporary.name = name;
      return 0;
    }
    if (errno != EEXIST || attempt >= 100) return errno;
  }
}

int nameTemporary(const std::string& folder, const std::string& target, Temporary& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(temporary.fd);
  for (int attempt = 0;; ++attempt) {
    const std::string name = temporaryName(folder, target, attempt);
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
  Temporary copy;
  if (const int error = openTemporary(folder, file, 0600, copy); error != 0) return error;
  int error = ::lseek(source, 0, SEEK_SET) == 0 ? copyBytes(source, copy.fd) : errno;
  if (error == 0) error = syncFile(copy.fd);
  if (error == 0 && ::lseek(source, 0, SEEK_SET) != 0) error = errno;
  std::string named;
  if (error == 0) error = nameSafetyCopy(folder, file, copy, named);
  ::close(copy.fd);
  if (error != 0 && !copy.name.empty()) ::unlink(copy.name.c_str());
  if (error == 0) error = syncFolder(folder);
  if (error != 0) {
    if (!named.empty()) ::unlink(named.c_str());
    return error;
  }
  copyPath = named;
  return 0;
}

int finishRewrite(int fd) { return cutAfterWritten(fd); }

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
