#pragma once
// What the sound stack met. For the user: what changed in an output's sound
// since it opened (a device or server lost, a buffer grown), one short line,
// the last told winning, shown when the program ends. For a test or a benchmark
// that asks for it (TUNEDECK_SOUND_LOG names a file): the devices and
// streams opened with the buffer asked for, and each time a server ran dry,
// which a captured monitor cannot tell apart from a fault of the program;
// each line appended as it happens, so a program ended by a signal leaves
// its lines.

#include <mutex>
#include <string>
#include <string_view>

namespace tunedeck {

// One output's notices, told from whichever of its threads met the change
// and read by the program after the output has gone (its closing may tell
// one too), so the opening hands the program a share of it.
class SoundNotices {
 public:
  void tell(std::string line);
  // The last line told, or "".
  std::string last() const;

 private:
  mutable std::mutex mutex_;
  std::string last_;
};

// The line for sound that plays silently, for the reason given.
std::string noSoundNotice(std::string_view why);

void logSoundEvent(std::string_view line);

}  // namespace tunedeck
