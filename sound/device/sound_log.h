#pragma once
// What the sound stack met. For the user: what changed in the sound since
// it opened (a device or server lost, a buffer grown), one short line, the
// last told winning, shown when the program ends. For a test or a benchmark
// that asks for it (TUNEDECK_SOUND_LOG names a file): the devices and
// streams opened with the buffer asked for, and each time a server ran dry,
// which a captured monitor cannot tell apart from a fault of the program;
// each line appended as it happens, so a program ended by a signal leaves
// its lines.

#include <string>
#include <string_view>

#include "base/clock.h"

namespace tunedeck {

void tellSoundAdjustment(std::string line);
// The line for sound that plays silently, for the reason given.
std::string noSoundNotice(std::string_view why);
// The last line told, or "".
std::string soundAdjustment();

void logSoundEvent(std::string_view line);

}  // namespace tunedeck
