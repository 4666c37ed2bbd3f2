/*
 * Keeps the latest notice under a mutex, and appends each event line to a file when the
 * environment names one.
 */
#include "sound/device/sound_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace tunedeck {

void SoundNotices::tell(std::string line) {
  const std::lock_guard lock(mutex_);
  last_ = std::move(line);
}

std::string SoundNotices::last() const {
  const std::lock_guard lock(mutex_);
  return last_;
}

std::string noSoundNotice(std::string_view why) { return "No sound (" + std::string(why) + "): playing silently."; }

void logSoundEvent(std::string_view line) {
  // Looked up once, at the first call; setting the variable later has no effect.
  static const char* const path = std::getenv("TUNEDECK_SOUND_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Joined with its newline first, so one append carries the whole line.
  const std::string text = std::string(line) + "\n";
  static_cast<void>(::write(fd, text.data(), text.size()));
  ::close(fd);
}

}  // namespace tunedeck
