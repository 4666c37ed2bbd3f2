// The one open song file and its close, which commits a written file; the
// error a failed system call shows the user; the check that a song is a
// regular file before and after it is opened.

#include "songfile/open_song.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "songfile/song_file.h"
#include "songfile/song_names.h"

namespace tunedeck {
namespace {

// Closes whatever is open; a written file is committed.
std::optional<ErrorKind> closeOpenSong() {
  OpenSong& song = openSong();
  std::optional<ErrorKind> error;
  if (song.direction == Direction::Reading) {
    ::close(song.fd);
  } else if (song.direction == Direction::Writing && !song.failure) {
    error = commitWriting(song);
    if (!error) noteEntryFilled(song.entry);
  }
  discardWriting(song);
  resetSong(song);
  return error;
}

}  // namespace

void resetSong(OpenSong& song) {
  song.direction = Direction::None;
  song.fd = -1;
  song.input = SongTextInput{};
  song.inPlace = false;
  song.lockFd = -1;
  song.safetyCopy.clear();
  song.unnamedTemporary = false;
  song.entry.clear();
  song.target.clear();
  song.folder.clear();
  song.namedTemporary.clear();
  song.pending.clear();
  song.wholeRecordBytes = 0;
  song.failure.reset();
  song.recordLine = 0;
}

ErrorKind errorOf(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return ErrorKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
      return ErrorKind::PathFileAccessError;
    case ENOENT:
      return ErrorKind::FileNotFound;
    case ENAMETOOLONG:
      return ErrorKind::BadFileName;
    case EEXIST:
    case ENOTEMPTY:
      return ErrorKind::FileAlreadyExists;
    default:
      return ErrorKind::DeviceIoError;
  }
}

ErrorKind writeErrorOf(int error) {
  return error == ENOENT || error == ENOTDIR ? ErrorKind::PathFileAccessError : errorOf(error);
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::optional<ErrorKind> songFileKindError(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return ErrorKind::PathFileAccessError;
  if (!S_ISREG(status.st_mode)) return ErrorKind::BadFileMode;
  return std::nullopt;
}

std::optional<ErrorKind> existingKindError(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return songFileKindError(status);
}

std::optional<ErrorKind> openCheckedFile(OpenCall openCall, const std::string& path, int flags, mode_t mode, int& fd) {
  fd = openCall(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  // A FIFO without a reader, or a device without its unit.
  if (fd < 0 && errno == ENXIO) return ErrorKind::BadFileMode;
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<ErrorKind> error = ::fstat(fd, &status) == 0 ? songFileKindError(status) : errorOf(errno);
  const int statusFlags = error ? 0 : ::fcntl(fd, F_GETFL);
  if (!error && (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0)) error = errorOf(errno);
  if (error) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

Outcome closeSong() {
  OpenSong& song = openSong();
  if (song.direction == Direction::Writing && song.failure) {
    resetSong(song);
    return Outcome::Skipped;
  }
  // Committing twice cannot help: a retry gives the first result.
  std::optional<std::optional<ErrorKind>> result;
  return runTrapped([&result] {
    if (!result) result = closeOpenSong();
    return *result;
  });
}

}  // namespace tunedeck
