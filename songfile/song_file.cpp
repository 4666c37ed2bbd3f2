// Song files by name: whether one exists or can be saved, which names start
// with a text, renaming and deleting one; and the tone a record sounds.

#include "songfile/song_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/letters.h"
#include "songfile/notes.h"
#include "songfile/open_song.h"
#include "songfile/song_names.h"

namespace tunedeck {

// The product is rounded once, after the multiplication: 58.275 times 8 is 466.2 and sounds as
// 466, while a base of 0 gives 0.
int noteTone(const NoteRecord& record) { return wholeHertz(record.baseFrequency * record.octaveFactor); }

// A name with no disk form counts as not there. The kind of the entry found is not checked, unlike
// in songNameCanBeSaved.
bool songFileExists(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  return diskName && workingEntryOf(*diskName);
}

// True for a free name or one whose entry leads to a regular file; a folder, device or FIFO under
// that name gives false.
bool songNameCanBeSaved(const std::string& name) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return false;
  const std::optional<std::string> entry = workingEntryOf(*diskName);
  if (!entry) return true;
  struct stat status {};
  // stat follows links, so a link to a regular file passes. The errno read below is this call's,
  // so nothing may come between them.
  if (::stat(entry->c_str(), &status) == 0) return S_ISREG(status.st_mode);
  // A link that leads nowhere is replaced by the song.
  return errno == ENOENT;
}

namespace {

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = upperCaseLetter(c);
  return folded;
}

bool startsWithIgnoringCase(std::string_view name, std::string_view start) {
  return name.size() >= start.size() && sameNameIgnoringCase(name.substr(0, start.size()), start);
}

bool isRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Adds the folder's songs that start with the text; a name the list holds in
// any case already (the working folder's, for a shipped song) is hidden by it.
void addSongsStartingWith(std::vector<std::string>& names, const std::filesystem::path& folder, std::string_view typed,
                          std::size_t hiddenBy) {
  for (const std::string& entry : songEntriesOf(folder)) {
    // Relies on each entry ending in the extension: for one shorter than it, the unsigned
    // subtraction would wrap round.
    const std::optional<std::string> name =
        typedNameOf(std::string_view(entry).substr(0, entry.size() - kSongExtension.size()));
    // The name tests come first, so that only entries that match cost a stat.
    if (!name || !startsWithIgnoringCase(*name, typed) || !isRegularFile(folder / entry)) continue;
    // Only the first hiddenBy names are searched, so songs of the same folder never hide each
    // other. The iterators are taken anew for each entry, as push_back may move the list.
    const auto hidden = std::find_if(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(hiddenBy),
                                     [&name](const std::string& held) { return sameNameIgnoringCase(held, *name); });
    if (hidden == names.begin() + static_cast<std::ptrdiff_t>(hiddenBy)) names.push_back(*name);
  }
}

}  // namespace

std::vector<std::string> songNamesStartingWith(std::string_view typed, ShippedSongs shipped) {
  std::vector<std::string> names;
  addSongsStartingWith(names, ".", typed, 0);
  // The working folder must be listed before this: its count of names, passed as hiddenBy, is what
  // lets its songs hide shipped ones.
  if (const std::filesystem::path folder = shippedFolder(); shipped == ShippedSongs::Included && !folder.empty()) {
    addSongsStartingWith(names, folder, typed, names.size());
  }
  // Names equal but for case fall back to byte order, which puts "Tune" before "tune"; std::sort
  // alone would leave their order open.
  std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
    const std::string foldedLeft = foldedName(left);
    const std::string foldedRight = foldedName(right);
    return foldedLeft != foldedRight ? foldedLeft < foldedRight : left < right;
  });
  return names;
}

Outcome renameSongFile(const std::string& from, const std::string& to) {
  return runTrapped([&from, &to]() -> std::optional<ErrorKind> {
    const std::optional<std::string> fromDisk = diskNameOf(from);
    const std::optional<std::string> toDisk = diskNameOf(to);
    if (!fromDisk || !toDisk) return ErrorKind::BadFileName;
    const std::optional<std::string> fromEntry = workingEntryOf(*fromDisk);
    // A missing source is reported before a taken target.
    if (!fromEntry) return ErrorKind::FileNotFound;
    if (workingEntryOf(*toDisk)) return ErrorKind::FileAlreadyExists;
    const std::string toEntry = newWorkingEntryOf(*toDisk);
    // No-replace, so a file that appears meanwhile is not lost either.
    if (::renameat2(AT_FDCWD, fromEntry->c_str(), AT_FDCWD, toEntry.c_str(), RENAME_NOREPLACE) != 0) {
      // EINVAL and ENOSYS mean that the flag or the call is not supported, so plain rename takes
      // over. Other errors end the attempt, EEXIST as FileAlreadyExists.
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
    // unlink takes away a link itself, not the file it leads to, and refuses a folder.
    if (::unlink(entry->c_str()) != 0) return errorOf(errno);
    noteEntryFreed(*entry);
    return std::nullopt;
  });
}

}  // namespace tunedeck
