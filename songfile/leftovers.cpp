// Tidying a songs folder after programs that ended in the middle of a save:
// a rewrite in place that was cut off is undone from its copy of the old
// bytes, and a temporary that never took its song's place is removed. What a
// writer that still runs has in flight stays: a copy while its song's lock is
// held, a temporary while the process named in it lives. Edits kept when the
// window was lost become a song of their own, for the user to open.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "songfile/file_steps.h"
#include "songfile/open_song.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"
#include "songfile/song_text.h"

namespace tunedeck {
namespace {

constexpr std::string_view kCopyMark = ".old-";
constexpr std::size_t kCopySuffix = 6;
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kKeptEnd = ".kept";
// Where kept edits are offered: the first of these names that is free.
constexpr std::string_view kUnsavedName = "unsaved";
constexpr int kUnsavedNames = 9;

// What tidies did that the user has not been told yet, one line each.
std::vector<std::string>& folderNotices() {
  static std::vector<std::string> notices;
  return notices;
}

// The process id of ".NAME.PID-N.tmp", if the name is one.
std::optional<pid_t> temporaryWriter(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTemporaryEnd)) return std::nullopt;
  name.remove_suffix(kTemporaryEnd.size());
  const std::size_t dash = name.rfind('-');
  const std::size_t dot = name.rfind('.', dash);
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view pid = name.substr(dot + 1, dash - dot - 1);
  const std::string_view attempt = name.substr(dash + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(pid) || !digits(attempt)) return std::nullopt;
  pid_t value = 0;
  if (std::from_chars(pid.data(), pid.data() + pid.size(), value).ec != std::errc{} || value <= 0) return std::nullopt;
  return value;
}

// The song of ".NAME.old-XXXXXX", if the name is a copy's.
std::optional<std::string> copiedSong(std::string_view name) {
  if (name.size() < 1 + kCopyMark.size() + kCopySuffix + 1 || name[0] != '.') return std::nullopt;
  const std::size_t mark = name.size() - kCopySuffix - kCopyMark.size();
  if (name.substr(mark, kCopyMark.size()) != kCopyMark) return std::nullopt;
  const std::string_view suffix = name.substr(name.size() - kCopySuffix);
  const bool letters = std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (!letters) return std::nullopt;
  return std::string(name.substr(1, mark - 1));
}

bool processRuns(pid_t pid) {
  // This process writes one song at a time, so its own temporaries are in flight only while one is written.
  if (pid == ::getpid()) return openSong().direction == Direction::Writing;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isRegularFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

enum class Undone { No, Yes };

// Puts the song's old bytes back from the copy of a rewrite whose writer is
// gone: its lock is free. A song whose name went meanwhile gets the copy as its file.
Undone undoRewrite(const std::filesystem::path& folder, const std::filesystem::path& copy, const std::string& song) {
  const std::filesystem::path file = folder / song;
  const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT || ::link(copy.c_str(), file.c_str()) != 0) return Undone::No;
    ::unlink(copy.c_str());
    static_cast<void>(syncFolder(folder.string()));
    return Undone::Yes;
  }
  // A writer that still runs holds the lock; a file system without locks
  // cannot tell, and there the copy stays rather than undo a live save.
  struct stat status {};
  const bool free = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool restored = free && restoreFromSafetyCopy(copy.string(), fd, file.string());
  ::close(fd);
  if (!restored) return Undone::No;
  static_cast<void>(syncFolder(folder.string()));
  return Undone::Yes;
}

// The song of ".NAME.kept", if the name is kept edits'.
std::optional<std::string> keptSong(std::string_view name) {
  if (name.size() <= 1 + kKeptEnd.size() || name[0] != '.' || !name.ends_with(kKeptEnd)) return std::nullopt;
  return std::string(name.substr(1, name.size() - 1 - kKeptEnd.size()));
}

// Gives kept edits the first free "unsaved.sng", "unsaved2.sng", ...; nothing
// where all are taken, and the edits then stay for a later tidy.
std::optional<std::string> offerKeptEdits(const std::filesystem::path& folder, const std::filesystem::path& kept) {
  for (int number = 1; number <= kUnsavedNames; ++number) {
    const std::string name =
        std::string(kUnsavedName) + (number == 1 ? std::string() : std::to_string(number)) + ".sng";
    if (findEntryIgnoringCase(folder, name)) continue;
    // A link, never a rename: a song of that name made meanwhile stays.
    if (::link(kept.c_str(), (folder / name).c_str()) != 0) continue;
    ::unlink(kept.c_str());
    static_cast<void>(syncFolder(folder.string()));
    return name;
  }
  return std::nullopt;
}

}  // namespace

bool keepUnsavedEdits(const std::string& name, const std::vector<NoteRecord>& records) {
  const std::optional<std::string> diskName = diskNameOf(name);
  if (!diskName) return false;
  std::string text;
  for (const NoteRecord& record : records) appendRecordText(text, record);
  Temporary temporary;
  if (openTemporary(".", *diskName, 0600, temporary) != 0) return false;
  // A song as a new one is made, in the user's permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool kept = ::fchmod(temporary.fd, 0666 & ~mask) == 0;
  kept = kept && writeAllBytes(temporary.fd, text.data(), text.size()) == 0 && syncFile(temporary.fd) == 0;
  if (kept && temporary.name.empty()) kept = nameTemporary(".", *diskName, temporary) == 0;
  ::close(temporary.fd);
  const std::string keptPath = "./." + *diskName + std::string(kKeptEnd);
  if (kept) kept = ::rename(temporary.name.c_str(), keptPath.c_str()) == 0;
  if (!kept && !temporary.name.empty()) ::unlink(temporary.name.c_str());
  return kept && syncFolder(".") == 0;
}

std::vector<std::string> tidySongFolder(const std::filesystem::path& folder) {
  std::vector<std::string> undone;
  std::error_code error;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) entries.push_back(it->path());
  }
  for (const std::filesystem::path& entry : entries) {
    const std::string name = entry.filename().string();
    if (!isRegularFile(entry)) continue;
    if (const std::optional<pid_t> writer = temporaryWriter(name)) {
      if (!processRuns(*writer)) ::unlink(entry.c_str());
    } else if (const std::optional<std::string> song = copiedSong(name)) {
      if (undoRewrite(folder, entry, *song) == Undone::Yes) undone.push_back(*song);
    } else if (keptSong(name)) {
      if (const std::optional<std::string> offered = offerKeptEdits(folder, entry)) {
        folderNotices().push_back("Unsaved edits in " + *offered);
      }
    }
  }
  std::sort(undone.begin(), undone.end());
  if (undone.size() == 1) {
    folderNotices().push_back(typedNameOf(undone.front()).value_or("A song") + " restored after crash");
  } else if (undone.size() > 1) {
    folderNotices().push_back(std::to_string(undone.size()) + " songs restored after crash");
  }
  return undone;
}

void tidyWorkingFolder() {
  // One song at a time: a folder is tidied only while this process writes none.
  if (openSong().direction != Direction::None) return;
  static_cast<void>(tidySongFolder("."));
}

std::string takeFolderNotice() {
  std::vector<std::string>& notices = folderNotices();
  if (notices.empty()) return {};
  std::string notice = std::move(notices.front());
  notices.erase(notices.begin());
  return notice;
}

}  // namespace tunedeck
