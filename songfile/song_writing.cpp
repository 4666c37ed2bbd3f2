// Writing songs safely. A save (Replace) is written to a temporary beside the
// file it replaces, unnamed while it is written, given the old file's owner,
// group and permissions, made durable and renamed over the old file; a file
// with other names, or whose owner cannot be kept, is rewritten in place after
// a durable copy of its old bytes, which a failed save puts back. A recording
// (Streaming) is written in place, each record at once. Either way the file
// is locked against a second writer while it is written, and a song is never
// written through a symbolic link: in a folder others can write, a link to
// someone else's file would have that file overwritten. The link itself is
// replaced by the song.

#include "songfile/song_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "songfile/file_calls.h"
#include "songfile/file_steps.h"
#include "songfile/open_song.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"

namespace tunedeck {
namespace {

// A recording is synced to the disk at most this often, so a crash of the
// machine loses about the last second played (a crash of the program, none).
constexpr auto kSyncInterval = std::chrono::seconds(1);
// Links put back in a recording's place as fast as it removes them make it give up.
constexpr int kLinkRemovals = 8;

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int writeAll(int fd, const std::string& bytes) { return writeAllBytes(fd, bytes.data(), bytes.size()); }

// Writing fails from here on; a save's temporary goes at once.
ErrorKind failWriting(OpenSong& song, ErrorKind error) {
  discardWriting(song);
  song.failure = error;
  return error;
}

std::optional<ErrorKind> flushPending(OpenSong& song) {
  if (song.pending.empty()) return std::nullopt;
  const int error = writeAll(song.fd, song.pending);
  song.pending.clear();
  if (error != 0) return failWriting(song, errorOf(error));
  return std::nullopt;
}

std::optional<ErrorKind> openRewriting(OpenSong& song);

// Closes a temporary that will not be used.
void dropTemporary(OpenSong& song) {
  ::close(song.fd);
  song.fd = -1;
  song.unnamedTemporary = false;
  if (!song.namedTemporary.empty()) ::unlink(song.namedTemporary.c_str());
  song.namedTemporary.clear();
}

// The temporary beside the target (file_steps.h). With the file it replaces
// (old), it takes that file's owner and group; where this user cannot give
// them, the file is rewritten in place instead.
std::optional<ErrorKind> openTemporary(OpenSong& song, mode_t mode, const struct stat* old = nullptr) {
  Temporary temporary;
  if (const int error = tunedeck::openTemporary(song.folder, song.target, mode, temporary); error != 0) {
    return writeErrorOf(error);
  }
  song.fd = temporary.fd;
  song.unnamedTemporary = temporary.name.empty();
  song.namedTemporary = temporary.name;
  if (old != nullptr && keepOwnerAndGroup(song.fd, *old) == Ownership::NotKept) {
    dropTemporary(song);
    return openRewriting(song);
  }
  // Temporaries are created private; the saved file keeps the old one's
  // permissions (set after the owner, whose change clears set-id bits).
  if (::fchmod(song.fd, mode) != 0) {
    const int error = errno;
    discardWriting(song);
    return writeErrorOf(error);
  }
  return std::nullopt;
}

// A second writer of the same file (another instance recording "current.sng")
// is refused while the first holds the lock, and so cuts none of its records.
std::optional<ErrorKind> openInPlace(OpenSong& song, const std::string& path, int flags) {
  if (const auto kind = existingKindError(path)) return kind;
  int fd = -1;
  // Emptied only once the lock is held (below). A link in the entry's place
  // is removed and the song created there instead.
  const int openFlags = O_WRONLY | O_NOFOLLOW | (flags & ~O_TRUNC);
  for (int removals = 0;; ++removals) {
    if (const auto kind = openCheckedFile(songFileCalls().open, path, openFlags, 0666, fd)) return kind;
    if (fd >= 0) break;
    if (errno != ELOOP || removals == kLinkRemovals) return writeErrorOf(errno);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return writeErrorOf(errno);
  }
  song.fd = fd;
  song.inPlace = true;
  song.target = path;
  if (lockSongFile(fd) != 0) return ErrorKind::PathFileAccessError;
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) return writeErrorOf(errno);
  return std::nullopt;
}

// Written where it is, after a durable copy of its old bytes: its other names
// (hard links) and its owner stay. The new bytes go over the old from the
// start and are made durable before the old rest is cut off, so the file is
// never empty. The copy is put back if the writing fails, and where the
// program dies meanwhile the next tidy of the folder puts it back.
std::optional<ErrorKind> openRewriting(OpenSong& song) {
  if (const int error = makeSafetyCopy(song.lockFd, song.target, song.folder, song.safetyCopy); error != 0) {
    return writeErrorOf(error);
  }
  song.fd = song.lockFd;
  song.lockFd = -1;
  song.inPlace = true;
  return std::nullopt;
}

// An existing song, locked against a recording into it while it is replaced.
// Its owner, permissions and links are those of the file opened, so that a
// link put in its place meanwhile is refused rather than followed.
std::optional<ErrorKind> openReplacingFile(OpenSong& song) {
  // Readable too where it may be: a rewrite in place copies the old bytes from it.
  std::optional<ErrorKind> kind =
      openCheckedFile(songFileCalls().open, song.target, O_RDWR | O_NOFOLLOW, 0, song.lockFd);
  if (!kind && song.lockFd < 0 && errno == EACCES) {
    kind = openCheckedFile(songFileCalls().open, song.target, O_WRONLY | O_NOFOLLOW, 0, song.lockFd);
  }
  if (kind) return kind;
  if (song.lockFd < 0) return writeErrorOf(errno);
  struct stat old {};
  if (::fstat(song.lockFd, &old) != 0) return writeErrorOf(errno);
  if (lockSongFile(song.lockFd) != 0) return ErrorKind::PathFileAccessError;
  if (old.st_nlink > 1) return openRewriting(song);
  return openTemporary(song, old.st_mode & 07777, &old);
}

std::optional<ErrorKind> openReplacing(OpenSong& song, const std::string& path) {
  song.target = path;
  song.folder = folderOf(path);
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return openTemporary(song, 0666 & ~currentUmask());
  if (S_ISLNK(entry.st_mode)) {
    // A link to a folder, a device or a pipe is refused as they are; any
    // other link is replaced as a missing song would be made.
    if (const auto kind = existingKindError(path)) return kind;
    return openTemporary(song, 0666 & ~currentUmask());
  }
  if (const auto kind = songFileKindError(entry)) return kind;
  // A read-only song stays unchanged, as it would if it were written in place.
  if (::access(path.c_str(), W_OK) != 0) return writeErrorOf(errno);
  return openReplacingFile(song);
}

std::optional<ErrorKind> openForWriting(const std::string& name, WriteMode mode) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return ErrorKind::BadFileName;
  const std::string path = workingEntryOf(*diskName).value_or(newWorkingEntryOf(*diskName));
  OpenSong& song = openSong();
  resetSong(song);
  const std::optional<ErrorKind> error =
      mode == WriteMode::Streaming ? openInPlace(song, path, O_CREAT | O_TRUNC) : openReplacing(song, path);
  if (error) {
    discardWriting(song);
    resetSong(song);
    return error;
  }
  // A recording's file exists from here on; a save's once it is committed.
  if (mode == WriteMode::Streaming) noteEntryFilled(path);
  song.entry = path;
  song.direction = Direction::Writing;
  song.lastSync = std::chrono::steady_clock::now();
  return std::nullopt;
}

// Gives the unnamed temporary a hidden name beside the target, for the rename.
std::optional<ErrorKind> nameTemporary(OpenSong& song) {
  Temporary temporary{song.fd, {}};
  if (const int error = tunedeck::nameTemporary(song.folder, song.target, temporary); error != 0) {
    return writeErrorOf(error);
  }
  song.namedTemporary = temporary.name;
  return std::nullopt;
}

std::optional<ErrorKind> writeRecord(OpenSong& song, const NoteRecord& record) {
  appendRecordText(song.pending, record);
  // A save gathers its records into blocks; a recording hands each over at once.
  if (!song.inPlace || !song.safetyCopy.empty()) {
    if (song.pending.size() >= kBufferSize) return flushPending(song);
    return std::nullopt;
  }
  // In place (recording): every record goes to the kernel at once. One that
  // fits only in part (a disk filling up, a file-size limit) is cut off again,
  // so the recording holds whole records and reads to its end.
  if (const int error = writeAll(song.fd, song.pending); error != 0) {
    const bool cutBack = ::ftruncate(song.fd, song.wholeRecordBytes) == 0;
    static_cast<void>(cutBack);  // where even that fails, the write's failure is still the one to report
    return failWriting(song, errorOf(error));
  }
  song.wholeRecordBytes += static_cast<off_t>(song.pending.size());
  song.pending.clear();
  const auto now = std::chrono::steady_clock::now();
  if (now - song.lastSync >= kSyncInterval) {
    song.lastSync = now;
    // Only starts the write-back: waiting for the disk here could hold up a
    // held note's next tick. The full sync comes when the recording closes.
    if (::sync_file_range(song.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL && errno != ESPIPE) {
      return failWriting(song, errorOf(errno));
    }
  }
  return std::nullopt;
}

}  // namespace

void discardWriting(OpenSong& song) {
  if (!song.safetyCopy.empty()) restoreFromSafetyCopy(song.safetyCopy, song.fd, song.target);
  song.safetyCopy.clear();
  if (song.fd >= 0) ::close(song.fd);
  song.fd = -1;
  if (song.lockFd >= 0) ::close(song.lockFd);
  song.lockFd = -1;
  if (!song.namedTemporary.empty()) ::unlink(song.namedTemporary.c_str());
  song.namedTemporary.clear();
  song.pending.clear();
}

std::optional<ErrorKind> commitWriting(OpenSong& song) {
  if (const auto error = flushPending(song)) return error;
  if (const int error = syncFile(song.fd); error != 0) return failWriting(song, errorOf(error));
  if (!song.safetyCopy.empty()) {
    if (const int error = finishRewrite(song.fd); error != 0) return failWriting(song, errorOf(error));
    // The song is whole and durable. The copy goes while the lock is still
    // held, so that no tidy takes a finished rewrite for an interrupted one;
    // a copy that cannot be removed only stays behind.
    static_cast<void>(removeSafetyCopy(song.safetyCopy, song.folder));
    song.safetyCopy.clear();
  }
  if (!song.inPlace && song.unnamedTemporary) {
    if (const auto error = nameTemporary(song)) return failWriting(song, *error);
  }
  const int fd = song.fd;
  song.fd = -1;
  if (::close(fd) != 0) return failWriting(song, errorOf(errno));
  if (song.inPlace) return std::nullopt;
  if (songFileCalls().rename(song.namedTemporary.c_str(), song.target.c_str()) != 0) {
    return failWriting(song, writeErrorOf(errno));
  }
  song.namedTemporary.clear();
  if (const int error = syncFolder(song.folder); error != 0) return errorOf(error);
  return std::nullopt;
}

Outcome openSongForWriting(const std::string& name, WriteMode mode) {
  // A write beyond the file-size limit (ulimit -f) would end the program by
  // SIGXFSZ, terminal and all; ignored, the write fails with EFBIG, which the
  // user sees as a full disk and the save or recording as a failed write.
  ::signal(SIGXFSZ, SIG_IGN);
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
  tidyWorkingFolder();
  return runTrapped([&name, mode] { return openForWriting(name, mode); });
}

Outcome writeNoteRecord(const NoteRecord& record) {
  OpenSong& song = openSong();
  // The failure was reported when it happened; the rest of the song goes nowhere.
  if (song.direction == Direction::Writing && song.failure) return Outcome::Skipped;
  bool tried = false;
  return runTrapped([&]() -> std::optional<ErrorKind> {
    OpenSong& current = openSong();
    if (current.direction != Direction::Writing) return ErrorKind::BadFileMode;
    // Writing again into a file that failed cannot help.
    if (tried) return current.failure;
    tried = true;
    return writeRecord(current, record);
  });
}

}  // namespace tunedeck
