#pragma once
// What the sound stack met, for a test or a benchmark that asks for it
// (TUNEDECK_SOUND_LOG names a file): the devices and streams opened with
// the buffer asked for, and each time a server ran dry, which a captured
// monitor cannot tell apart from a fault of the program. Each line is
// appended as it happens, so a program ended by a signal leaves its lines.

#include <string_view>

namespace tunedeck {

void logSoundEvent(std::string_view line);

}  // namespace tunedeck
