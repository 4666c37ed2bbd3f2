// Reading songs: finding the file a typed name or a command-line path stands
// for (the working folder, then the songs that ship), opening it only once it
// is known to be a regular file, standard input as a song, and the records
// read through the one fixed buffer.

#include "songfile/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/letters.h"
#include "base/program_paths.h"
#include "songfile/file_calls.h"
#include "songfile/file_steps.h"
#include "songfile/open_song.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"

namespace tunedeck {
namespace {

SongFileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Kept past the close, so that a program writing a file can tell it from the song it read.
std::optional<SongFileIdentity>& lastReadIdentity() {
  static std::optional<SongFileIdentity> identity;
  return identity;
}

// The reader's fixed buffer, kept with the one open song it serves.
std::vector<char>& readBuffer() {
  static std::vector<char> buffer(kBufferSize);
  return buffer;
}

// Set once by the program's entry from its own executable's place.
std::optional<std::filesystem::path>& shippedFolderSlot() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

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
std::optional<std::string> commandLinePath(const std::string& path, ShippedSongs shipped = ShippedSongs::Included) {
  if (path.find('/') == std::string::npos) {
    return shipped == ShippedSongs::Included ? songNamePath(path) : workingEntryOf(path);
  }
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

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool entryExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperCaseLetter(c);
  return upper;
}

// What a lookup of a command-line song met: the file, else whether a folder
// stood in the way (a folder is no song, so the lookup goes on past it).
struct CommandLineLookup {
  std::optional<std::string> path;
  bool folderMet = false;

  // Takes the path where it is a song's candidate; true once one is taken.
  bool take(const std::optional<std::string>& candidate) {
    if (!candidate) return false;
    if (isFolder(*candidate)) {
      folderMet = true;
      return false;
    }
    path = candidate;
    return true;
  }
};

// The song a command line names: the name as given, then its upper-cased
// form, each exactly, then the name in any case; then the same with ".sng"
// added; then, for a plain name, the songs that ship. So of "song.sng" and
// "SONG.SNG" each plays when named exactly, and "odejoy" finds a shipped song.
CommandLineLookup findCommandLineSong(const std::string& given) {
  std::vector<std::string> names{given};
  if (!namedLikeSong(given)) names.push_back(given + std::string(kSongExtension));
  CommandLineLookup lookup;
  for (const std::string& name : names) {
    for (const std::string& exact : {name, upperCased(name)}) {
      if (entryExists(exact) && lookup.take(exact)) return lookup;
    }
    if (lookup.take(commandLinePath(name, ShippedSongs::Left))) return lookup;
  }
  const std::filesystem::path shipped = shippedFolder();
  if (given.find('/') != std::string::npos || shipped.empty()) return lookup;
  for (const std::string& name : names) {
    if (const auto entry = findEntryIgnoringCase(shipped, name); entry && lookup.take((shipped / *entry).string())) {
      return lookup;
    }
  }
  return lookup;
}

// How far one record read from standard input may run: far beyond any song's
// record, which the writers keep under 50 bytes, while a stream of bytes that
// never ends a field (/dev/zero) is no song and ends there instead of never.
constexpr std::int64_t kLongestStandardInputRecord = 64 * 1024;

std::optional<ErrorKind> copySongBytes(int fd, const char* data, std::size_t size) {
  if (const int error = writeAllBytes(fd, data, size); error != 0) return errorOf(error);
  return std::nullopt;
}

// Reads the song from an open descriptor, which the song now owns.
std::optional<ErrorKind> startReading(int fd, const struct stat& status) {
  OpenSong& song = openSong();
  resetSong(song);
  song.direction = Direction::Reading;
  song.fd = fd;
  lastReadIdentity() = identityOf(status);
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
  if (const auto kind = openCheckedFile(realSongFileCalls().open, path, O_RDONLY, 0, fd)) return kind;
  if (fd < 0) return errorOf(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return errorOf(error);
  }
  return startReading(fd, status);
}

// Set by a program that reads its song twice; -1 copies nothing.
int& standardInputCopy() {
  static int fd = -1;
  return fd;
}

// A copy of standard input, so that closing the song leaves the program's own
// open. Asked for by name, it may be a pipe or the terminal: it ends when its
// writer closes it (Ctrl-D at a terminal). A folder is no song.
std::optional<ErrorKind> openStandardInputForReading() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno == EBADF ? ErrorKind::FileNotFound : errorOf(errno);
  struct stat status {};
  std::optional<ErrorKind> error;
  if (::fstat(fd, &status) != 0)
    error = errorOf(errno);
  else if (S_ISDIR(status.st_mode))
    error = ErrorKind::PathFileAccessError;
  if (error) {
    ::close(fd);
    return error;
  }
  if (const auto failed = startReading(fd, status)) return failed;
  SongTextInput& input = openSong().input;
  input.recordLimit = kLongestStandardInputRecord;
  if (standardInputCopy() >= 0) {
    input.copyFd = standardInputCopy();
    input.copyBytes = copySongBytes;
  }
  return std::nullopt;
}

std::optional<ErrorKind> openForReading(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return ErrorKind::BadFileName;
  return openResolvedForReading(songNamePath(*diskName));
}

std::optional<ErrorKind> openPathForReading(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return ErrorKind::BadFileName;
  const CommandLineLookup lookup = findCommandLineSong(path);
  if (!lookup.path && lookup.folderMet) return ErrorKind::PathFileAccessError;
  return openResolvedForReading(lookup.path);
}

}  // namespace

std::filesystem::path shippedFolder() {
  if (!shippedFolderSlot()) shippedFolderSlot() = shippedSongsDirectory();
  return *shippedFolderSlot();
}

Outcome openSongForReading(const std::string& name) {
  if (openSong().direction != Direction::None) alreadyReported(closeSong());
  tidyWorkingFolder();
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

void setStandardInputCopy(int fd) { standardInputCopy() = fd; }

bool atEndOfSong() {
  OpenSong& song = openSong();
  if (song.direction != Direction::Reading) return true;
  // A file that cannot be read further is not at its end: the next read reports it.
  return atEndOfText(song.input) && !song.input.readFailure;
}

bool songEndedInBlankLines() {
  const OpenSong& song = openSong();
  return song.direction == Direction::Reading && song.input.endedInBlankLines;
}

Outcome readNoteRecord(NoteRecord& record) {
  return runTrapped([&record]() -> std::optional<ErrorKind> {
    OpenSong& song = openSong();
    if (song.direction != Direction::Reading) return ErrorKind::BadFileMode;
    song.recordLine = song.input.lineEnds + 1;
    return readRecordText(song.input, record);
  });
}

std::int64_t skipRemainingRecords() {
  std::int64_t count = 0;
  OpenSong& song = openSong();
  NoteRecord record;
  while (!atEndOfSong() && !readRecordText(song.input, record)) ++count;
  return count;
}

std::int64_t songRecordLine() { return openSong().recordLine; }

std::optional<SongFileIdentity> lastSongReadIdentity() { return lastReadIdentity(); }

std::optional<SongFileIdentity> songPathIdentity(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const std::optional<std::string> found = commandLinePath(path);
  struct stat status {};
  if (!found || ::stat(found->c_str(), &status) != 0) return std::nullopt;
  return identityOf(status);
}

std::optional<std::string> songPathOnDisk(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return commandLinePath(path);
}

std::optional<SongFileIdentity> openFileIdentity(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return identityOf(status);
}

void setShippedSongsFolder(const std::filesystem::path& folder) { shippedFolderSlot() = folder; }

}  // namespace tunedeck
