/*
 * Turns typed code page 437 names into UTF-8 folder entries and back, and settles which entry a
 * name means when case is ignored. A typed name passes through diskNameOf first; its result goes
 * to workingEntryOf, which searches the folder unless the name matches the freed entry. That entry
 * is the only state that changes between calls: noteEntryFreed sets it, and noteEntryFilled or
 * forgetFreedEntry clears it.
 */
#include "songfile/song_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <utility>

#include "base/letters.h"
#include "base/cp437.h"

namespace tunedeck {
namespace {

char foldCase(char byte) { return upperCaseLetter(byte); }

// Holds one entry at most, so freeing a second replaces the first.
std::optional<std::string>& freedEntry() {
  static std::optional<std::string> entry;
  return entry;
}

bool isFreed(std::string_view diskName) { return freedEntry() && sameNameIgnoringCase(*freedEntry(), diskName); }

// The disk form of every code; code 0 is left empty, as its glyph (a blank)
// is the space's too and no typed name holds it.
const std::array<std::string, 256>& diskFormsOfCodes() {
  static const std::array<std::string, 256> forms = [] {
    std::array<std::string, 256> all;
    for (std::size_t code = 1; code < all.size(); ++code)
      appendUtf8(all[code], cp437Glyph(static_cast<std::uint8_t>(code)));
    return all;
  }();
  return forms;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

std::optional<std::string> diskNameOf(std::string_view typedName) {
  if (typedName.empty() || typedName == "." || typedName == "..") return std::nullopt;
  if (typedName.find('/') != std::string_view::npos || typedName.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string diskName;
  for (const char code : typedName) appendUtf8(diskName, cp437Glyph(static_cast<std::uint8_t>(code)));
  // The limit counts UTF-8 bytes, not typed characters: 128 times "é" is 128 bytes typed but 256
  // on disk, over the 255 Linux allows.
  if (diskName.size() > NAME_MAX) return std::nullopt;
  return diskName;
}

std::optional<std::string> typedNameOf(std::string_view diskName) {
  const std::array<std::string, 256>& forms = diskFormsOfCodes();
  std::string typed;
  // UTF-8 forms are prefix-free: at most one code's form starts here.
  while (!diskName.empty()) {
    // Starts at 1 because the empty form of code 0 would match any text and remove nothing, so the
    // outer loop would never end.
    std::size_t code = 1;
    while (code < forms.size() && !diskName.starts_with(forms[code])) ++code;
    if (code == forms.size()) return std::nullopt;
    typed += static_cast<char>(code);
    diskName.remove_prefix(forms[code].size());
  }
  return typed;
}

bool sameNameIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (foldCase(left[i]) != foldCase(right[i])) return false;
  }
  return true;
}

bool namedLikeSong(std::string_view name) {
  // Strictly longer, so ".sng" alone is not a song.
  return name.size() > kSongExtension.size() &&
         sameNameIgnoringCase(name.substr(name.size() - kSongExtension.size()), kSongExtension);
}

std::optional<std::string> findEntryIgnoringCase(const std::filesystem::path& folder, std::string_view diskName) {
  const std::string exact = (folder / diskName).string();
  struct stat status {};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as the
  // entry.
  if (::lstat(exact.c_str(), &status) == 0) return std::string(diskName);

  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
  if (!directory) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view entryName(entry->d_name);
    // readdir gives no fixed order, so the smallest name is kept: "Tune.sng" beats "tune.sng", as
    // "T" sorts before "t". The name is copied because the next readdir may overwrite the entry.
    if (sameNameIgnoringCase(entryName, diskName) && (!found || entryName < *found)) found = std::string(entryName);
  }
  return found;
}

std::vector<std::string> songEntriesOf(const std::filesystem::path& folder) {
  std::vector<std::string> songs;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
  if (!directory) return songs;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name(entry->d_name);
    if (namedLikeSong(name)) songs.emplace_back(name);
  }
  return songs;
}

std::optional<std::string> workingEntryOf(std::string_view diskName) {
  if (!isFreed(diskName)) return findEntryIgnoringCase(".", diskName);
  struct stat status {};
  // Only the freed entry itself is looked for. After "Tune.sng" is deleted, "tune.sng" yields
  // nothing even if "TUNE.SNG" exists.
  if (::lstat(freedEntry()->c_str(), &status) == 0) return *freedEntry();
  return std::nullopt;
}

std::string newWorkingEntryOf(std::string_view diskName) {
  return isFreed(diskName) ? *freedEntry() : std::string(diskName);
}

void noteEntryFreed(std::string entry) { freedEntry() = std::move(entry); }

void noteEntryFilled(std::string_view entry) {
  // Compared byte for byte, so filling "TUNE.SNG" does not clear a freed "Tune.sng".
  if (freedEntry() && *freedEntry() == entry) freedEntry().reset();
}

void forgetFreedEntry() { freedEntry().reset(); }

}  // namespace tunedeck
