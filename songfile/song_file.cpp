// Song files by name: whether one exists or can be saved, renaming and
// deleting one; and the tone a record sounds.

#include "songfile/song_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "songfile/notes.h"
#include "songfile/open_song.h"
#include "songfile/song_names.h"

namespace tunedeck {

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

}  // namespace tunedeck
