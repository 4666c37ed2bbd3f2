#include "songfile/kept_song.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "songfile/song_names.h"
#include "songfile/song_text.h"

namespace tunedeck {
namespace {

// Far more than any fallback writes (100 records of 7 bytes): a larger file is a song.
constexpr std::streamsize kLargestFallback = 4096;
// A folder with this many kept songs is left alone rather than searched further.
constexpr int kMostKeptNames = 9999;

// The whole file, or nothing when it cannot be read or is too large to be a fallback.
std::optional<std::string> smallFileText(const std::string& entry) {
  std::ifstream file(entry, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(static_cast<std::size_t>(kLargestFallback) + 1, '\0');
  file.read(text.data(), kLargestFallback + 1);
  if (file.bad() || file.gcount() > kLargestFallback) return std::nullopt;
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// Without replacing: a file that appears meanwhile under the new name stays.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link also refuses an existing name.
  return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

}  // namespace

bool isWorkingFile(std::string_view name) { return sameNameIgnoringCase(name, kWorkingFile); }

bool songTextWorthKeeping(const std::string& text) {
  SongTextInput input = songTextFromMemory(text);
  while (!atEndOfText(input)) {
    NoteRecord record;
    if (readRecordText(input, record)) return true;  // unreadable text may still be someone's work
    if (record != kSilentRecord && record != kTemplateRest) return true;
  }
  return false;
}

KeptSong keepWorkingSong() {
  const std::optional<std::string> diskName = diskNameOf(kWorkingFile);
  const std::optional<std::string> entry = diskName ? workingEntryOf(*diskName) : std::nullopt;
  // Only a song file holds a song; anything else fails the fallback's write as before.
  struct stat status {};
  if (!entry || ::lstat(entry->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  const std::optional<std::string> text = smallFileText(*entry);
  if (text && !songTextWorthKeeping(*text)) return {};
  for (int number = 1; number <= kMostKeptNames; ++number) {
    const std::string name = "default" + std::to_string(number) + ".sng";
    if (workingEntryOf(name)) continue;
    if (moveWithoutReplacing(*entry, name)) {
      noteEntryFilled(name);
      return {KeptSong::Outcome::Moved, name};
    }
    if (errno != EEXIST) break;
  }
  return {KeptSong::Outcome::NotMoved, {}};
}

}  // namespace tunedeck
