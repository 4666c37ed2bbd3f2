#include "songfile/song_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "base/program_paths.h"
#include "songfile/file_calls.h"
#include "songfile/file_steps.h"
#include "songfile/notes.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"

namespace tunedeck {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// A recording is synced to the disk at most this often, so a crash of the
// machine loses about the last second played (a crash of the program, none).
constexpr auto kSyncInterval = std::chrono::seconds(1);
// Symbolic links followed to find the file a save replaces, as the kernel does.
constexpr int kMaxLinkDepth = 40;

enum class Direction { None, Reading, Writing };

// The one song file open at a time.
struct OpenSong {
  Direction direction = Direction::None;
  int fd = -1;
  SongTextInput input;
  // Writing:
  bool inPlace = false;            // written where it stays (recording, a rewrite)
  int lockFd = -1;                 // a replaced file, locked against a recording into it until the rename
  std::string safetyCopy;          // a rewrite in place: the durable copy of the old bytes
  bool unnamedTemporary = false;   // the new content has no name until it is complete
  std::string entry;               // the working folder's entry written
  std::string target;              // the file the save replaces
  std::string folder;              // the target's folder, synced after the rename
  std::string namedTemporary;      // the temporary's name while it has one
  std::string pending;             // records not yet handed to the kernel
  off_t wholeRecordBytes = 0;      // in place: the length of the whole records written
  std::optional<ErrorKind> failure;  // a write failed and was reported; nothing will be committed
  std::chrono::steady_clock::time_point lastSync;
  // Reading: the line on which the record read last began.
  std::int64_t recordLine = 0;
};

// The one open song file of the process: the song operations name no file
// handle, as the programs open at most one song at a time. closeSong() ends
// it; the tests' working folder closes what a test left open.
OpenSong& openSong() {
  static OpenSong song;
  return song;
}

// The reader's fixed buffer, kept with the one open song it serves.
// Kept past the close, so that a program writing a file can tell it from the song it read.
std::optional<SongFileIdentity>& lastReadIdentity() {
  static std::optional<SongFileIdentity> identity;
  return identity;
}

std::vector<char>& readBuffer() {
  static std::vector<char> buffer(kBufferSize);
  return buffer;
}

// Set once by the program's entry from its own executable's place.
std::optional<std::filesystem::path>& shippedFolderSlot() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

std::filesystem::path shippedFolder() {
  if (!shippedFolderSlot()) shippedFolderSlot() = shippedSongsDirectory();
  return *shippedFolderSlot();
}

int openReal(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t writeReal(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int fsyncReal(int fd) { return ::fsync(fd); }
int renameReal(const char* from, const char* to) { return ::rename(from, to); }
int fchownReal(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

// The error the user sees for a failed system call.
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

// Where a write cannot find its folder, the path is at fault, not a file.
ErrorKind writeErrorOf(int error) {
  return error == ENOENT || error == ENOTDIR ? ErrorKind::PathFileAccessError : errorOf(error);
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int writeAll(int fd, const std::string& bytes) { return writeAllBytes(fd, bytes.data(), bytes.size()); }

// Takes the song's fds away; nothing is left open or on disk of a failed
// save, and a rewrite in place that did not complete gets its old bytes back
// (where even that fails, the copy stays beside it).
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

// ---- Reading

// The file a typed song name stands for: in the working folder, else among
// the songs that ship.
std::optional<std::string> songNamePath(const std::string& diskName) {
  if (const auto entry = workingEntryOf(diskName)) return *entry;
  if (const std::filesystem::path shipped = shippedFolder(); !shipped.empty()) {
    if (const auto shippedEntry = findEntryIgnoringCase(shipped, diskName)) return (shipped / *shippedEntry).string();
  }
  return std::nullopt;
}

// A path from a command line: every entry along it is matched without regard
// to case, as a song name is.
std::optional<std::string> commandLinePath(const std::string& path) {
  if (path.find('/') == std::string::npos) return songNamePath(path);
  std::filesystem::path resolved = path.front() == '/' ? "/" : ".";
  for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
    const std::string entry = part.string();
    if (entry.empty() || entry == "." || entry == "..") {
      resolved /= part;
      continue;
    }
    const auto found = findEntryIgnoringCase(resolved, entry);
    if (!found) return std::nullopt;
    resolved /= *found;
  }
  return resolved.string();
}

// A song is a regular file. A folder cannot be opened as one; a device or a
// pipe (/dev/zero, a FIFO, the terminal) would never end or never open.
std::optional<ErrorKind> songFileKindError(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return ErrorKind::PathFileAccessError;
  if (!S_ISREG(status.st_mode)) return ErrorKind::BadFileMode;
  return std::nullopt;
}

// Where a name stands for something other than a regular file, that error;
// links are followed. A name that does not exist passes: opening it reports that.
std::optional<ErrorKind> existingKindError(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return songFileKindError(status);
}

using OpenCall = int (*)(const char* path, int flags, mode_t mode);

// Opens a path that was checked to be a regular file; O_NONBLOCK keeps a pipe
// put there since the check from blocking the open, and fstat then sees it.
// A failed open leaves fd at -1 and errno set, for the caller to report.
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

// Reads the song from an open descriptor, which the song now owns.
std::optional<ErrorKind> startReading(int fd, const struct stat& status) {
  OpenSong& song = openSong();
  resetSong(song);
  song.direction = Direction::Reading;
  song.fd = fd;
  lastReadIdentity() = SongFileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  std::vector<char>& buffer = readBuffer();
  song.input.fd = fd;
  song.input.buffer = buffer.data();
  song.input.bufferSize = buffer.size();
  song.input.next = song.input.end = buffer.data();
  return std::nullopt;
}

std::optional<ErrorKind> openResolvedForReading(const std::optional<std::string>& found) {
  if (!found) return ErrorKind::FileNotFound;
  const std::string& path = *found;
  // Checked before the open, so that no device is ever opened.
  if (const auto kind = existingKindError(path)) return kind;
  int fd = -1;
  if (const auto kind = openCheckedFile(openReal, path, O_RDONLY, 0, fd)) return kind;
  if (fd < 0) return errorOf(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return errorOf(error);
  }
  return startReading(fd, status);
}

// A copy of standard input, so that closing the song leaves the program's own
// open. Asked for by name, it may be a pipe or the terminal: it ends when its
// writer closes it (Ctrl-D at a terminal). A folder is no song.
std::optional<ErrorKind> openStandardInputForReading() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno == EBADF ? ErrorKind::FileNotFound : errorOf(errno);
  struct stat status {};
  std::optional<ErrorKind> error;
  if (::fstat(fd, &status) != 0) error = errorOf(errno);
  else if (S_ISDIR(status.st_mode)) error = ErrorKind::PathFileAccessError;
  if (error) {
    ::close(fd);
    return error;
  }
  return startReading(fd, status);
}

std::optional<ErrorKind> openForReading(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return ErrorKind::BadFileName;
  return openResolvedForReading(songNamePath(*diskName));
}

std::optional<ErrorKind> openPathForReading(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return ErrorKind::BadFileName;
  return openResolvedForReading(commandLinePath(path));
}

// ---- Writing

// The file a save replaces: a symbolic link is followed so that the link stays
// and the file it points at gets the new content.
std::optional<std::string> followLinks(std::string path) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return path;
    const std::filesystem::path pointsAt(std::string(link.data(), static_cast<std::size_t>(length)));
    path = pointsAt.is_absolute() ? pointsAt.string() : (std::filesystem::path(folderOf(path)) / pointsAt).string();
  }
  return std::nullopt;
}

bool canNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

std::optional<ErrorKind> openRewriting(OpenSong& song);

// Closes a temporary that will not be used.
void dropTemporary(OpenSong& song) {
  ::close(song.fd);
  song.fd = -1;
  song.unnamedTemporary = false;
  if (!song.namedTemporary.empty()) ::unlink(song.namedTemporary.c_str());
  song.namedTemporary.clear();
}

// The temporary beside the target: unnamed while it is written (O_TMPFILE), so
// that an interrupted save leaves nothing behind; a hidden named file where the
// file system cannot do that. With the file it replaces (old), it takes that
// file's owner and group; where this user cannot give them, the file is
// rewritten in place instead.
std::optional<ErrorKind> openTemporary(OpenSong& song, mode_t mode, const struct stat* old = nullptr) {
  if (canNameUnnamedFiles()) {
    const int fd = songFileCalls().open(song.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      song.fd = fd;
      song.unnamedTemporary = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return writeErrorOf(errno);
    }
  }
  if (song.fd < 0) {
    // Cut long names so that the temporary's own name stays valid.
    const std::string base = std::filesystem::path(song.target).filename().string().substr(0, 200);
    std::string pattern = song.folder + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return writeErrorOf(errno);
    song.fd = fd;
    song.namedTemporary = pattern;
  }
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
  // Emptied only once the lock is held (below).
  if (const auto kind = openCheckedFile(songFileCalls().open, path, O_WRONLY | (flags & ~O_TRUNC), 0666, fd)) {
    return kind;
  }
  if (fd < 0) return writeErrorOf(errno);
  song.fd = fd;
  song.inPlace = true;
  song.target = path;
  if (lockSongFile(fd) != 0) return ErrorKind::PathFileAccessError;
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) return writeErrorOf(errno);
  return std::nullopt;
}

// Written where it is, after a durable copy of its old bytes: its other names
// (hard links) and its owner stay. The copy is put back if the writing fails,
// and is what a crash leaves beside the file.
std::optional<ErrorKind> openRewriting(OpenSong& song) {
  if (const int error = makeSafetyCopy(song.target, song.folder, song.safetyCopy); error != 0) {
    return writeErrorOf(error);
  }
  song.fd = song.lockFd;
  song.lockFd = -1;
  song.inPlace = true;
  if (::ftruncate(song.fd, 0) != 0) return writeErrorOf(errno);
  return std::nullopt;
}

// An existing song, locked against a recording into it while it is replaced.
std::optional<ErrorKind> openReplacingFile(OpenSong& song, const struct stat& old) {
  if (const auto kind = openCheckedFile(songFileCalls().open, song.target, O_WRONLY, 0, song.lockFd)) return kind;
  if (song.lockFd < 0) return writeErrorOf(errno);
  if (lockSongFile(song.lockFd) != 0) return ErrorKind::PathFileAccessError;
  if (old.st_nlink > 1) return openRewriting(song);
  return openTemporary(song, old.st_mode & 07777, &old);
}

std::optional<ErrorKind> openReplacing(OpenSong& song, const std::string& path) {
  const std::optional<std::string> target = followLinks(path);
  if (!target) return ErrorKind::PathFileAccessError;
  struct stat status {};
  song.target = *target;
  song.folder = folderOf(*target);
  if (::stat(target->c_str(), &status) != 0) return openTemporary(song, 0666 & ~currentUmask());
  if (const auto kind = songFileKindError(status)) return kind;
  // A read-only song stays unchanged, as it would if it were written in place.
  if (::access(target->c_str(), W_OK) != 0) return writeErrorOf(errno);
  return openReplacingFile(song, status);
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
  const std::string self = "/proc/self/fd/" + std::to_string(song.fd);
  const std::string base = std::filesystem::path(song.target).filename().string().substr(0, 200);
  for (int attempt = 0;; ++attempt) {
    const std::string name =
        song.folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      song.namedTemporary = name;
      return std::nullopt;
    }
    if (errno != EEXIST || attempt >= 100) return writeErrorOf(errno);
  }
}

// Writes what is pending and makes it durable; a save then takes the
// target's place in one rename.
std::optional<ErrorKind> commitWriting(OpenSong& song) {
  if (const auto error = flushPending(song)) return error;
  if (const int error = syncFile(song.fd); error != 0) return failWriting(song, errorOf(error));
  if (!song.inPlace && song.unnamedTemporary) {
    if (const auto error = nameTemporary(song)) return failWriting(song, *error);
  }
  const int fd = song.fd;
  song.fd = -1;
  if (::close(fd) != 0) return failWriting(song, errorOf(errno));
  if (song.inPlace) {
    // The song is whole and durable; a copy that cannot be removed only stays behind.
    if (!song.safetyCopy.empty()) static_cast<void>(removeSafetyCopy(song.safetyCopy, song.folder));
    song.safetyCopy.clear();
    return std::nullopt;
  }
  if (songFileCalls().rename(song.namedTemporary.c_str(), song.target.c_str()) != 0) {
    return failWriting(song, writeErrorOf(errno));
  }
  song.namedTemporary.clear();
  if (const int error = syncFolder(song.folder); error != 0) return errorOf(error);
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

SongFileCalls realSongFileCalls() { return SongFileCalls{openReal, writeReal, fsyncReal, renameReal, fchownReal}; }

SongFileCalls& songFileCalls() {
  static SongFileCalls calls = realSongFileCalls();
  return calls;
}

Outcome openSongForReading(const std::string& name) {
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
  forgetFreedEntry();
  return runTrapped([&name] { return openForReading(name); });
}

Outcome openSongPathForReading(const std::string& path) {
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
  forgetFreedEntry();
  return runTrapped([&path] { return openPathForReading(path); });
}

Outcome openSongStandardInputForReading() {
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
  return runTrapped([] { return openStandardInputForReading(); });
}

bool atEndOfSong() {
  OpenSong& song = openSong();
  if (song.direction != Direction::Reading) return true;
  // A file that cannot be read further is not at its end: the next read reports it.
  return atEndOfText(song.input) && !song.input.readFailure;
}

Outcome readNoteRecord(NoteRecord& record) {
  return runTrapped([&record]() -> std::optional<ErrorKind> {
    OpenSong& song = openSong();
    if (song.direction != Direction::Reading) return ErrorKind::BadFileMode;
    song.recordLine = song.input.lineEnds + 1;
    return readRecordText(song.input, record);
  });
}

std::int64_t songRecordLine() { return openSong().recordLine; }

std::optional<SongFileIdentity> lastSongReadIdentity() { return lastReadIdentity(); }

Outcome openSongForWriting(const std::string& name, WriteMode mode) {
  // A write beyond the file-size limit (ulimit -f) would end the program by
  // SIGXFSZ, terminal and all; ignored, the write fails with EFBIG, which the
  // user sees as a full disk and the save or recording as a failed write.
  ::signal(SIGXFSZ, SIG_IGN);
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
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

int noteTone(const NoteRecord& record) { return wholeHertz(record.baseFrequency * record.octaveFactor); }

bool songFileExists(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  return diskName && workingEntryOf(*diskName);
}

bool songNameCanBeSaved(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return false;
  const std::optional<std::string> entry = workingEntryOf(*diskName);
  if (!entry) return true;
  struct stat status {};
  if (::stat(entry->c_str(), &status) == 0) return S_ISREG(status.st_mode);
  // A link that leads nowhere yet is created where it points.
  return errno == ENOENT;
}

Outcome renameSongFile(const std::string& from, const std::string& to) {
  return runTrapped([&from, &to]() -> std::optional<ErrorKind> {
    const std::optional<std::string> fromDisk = diskNameOf(from);
    const std::optional<std::string> toDisk = diskNameOf(to);
    if (!fromDisk || !toDisk) return ErrorKind::BadFileName;
    const std::optional<std::string> fromEntry = workingEntryOf(*fromDisk);
    if (!fromEntry) return ErrorKind::FileNotFound;
    if (workingEntryOf(*toDisk)) return ErrorKind::FileAlreadyExists;
    const std::string toEntry = newWorkingEntryOf(*toDisk);
    // No-replace, so a file that appears meanwhile is not lost either.
    if (::renameat2(AT_FDCWD, fromEntry->c_str(), AT_FDCWD, toEntry.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return errorOf(errno);
      if (::rename(fromEntry->c_str(), toEntry.c_str()) != 0) return errorOf(errno);
    }
    noteEntryFilled(toEntry);
    return std::nullopt;
  });
}

Outcome deleteSongFile(const std::string& name) {
  return runTrapped([&name]() -> std::optional<ErrorKind> {
    const std::optional<std::string> diskName = diskNameOf(name);
    if (!diskName) return ErrorKind::BadFileName;
    const std::optional<std::string> entry = workingEntryOf(*diskName);
    if (!entry) return ErrorKind::FileNotFound;
    if (::unlink(entry->c_str()) != 0) return errorOf(errno);
    noteEntryFreed(*entry);
    return std::nullopt;
  });
}

void setShippedSongsFolder(const std::filesystem::path& folder) { shippedFolderSlot() = folder; }

}  // namespace tunedeck
