#include "sound/device/sound_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tunedeck {

void logSoundEvent(std::string_view line) {
  static const char* const path = std::getenv("TUNEDECK_SOUND_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = std::string(line) + "\n";
  static_cast<void>(::write(fd, text.data(), text.size()));
  ::close(fd);
}

}  // namespace tunedeck
