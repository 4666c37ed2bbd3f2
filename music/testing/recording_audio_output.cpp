/*
 * Drops logged tones that start at or after the stop, then trims the rest to it.
 */
#include "music/testing/recording_audio_output.h"

#include <algorithm>

namespace tunedeck {

void RecordingAudioOutput::stopAt(Nanos time) {
  std::erase_if(log_, [time](const ScheduledTone& tone) { return tone.start >= time; });
  for (ScheduledTone& tone : log_) tone.end = std::min(tone.end, time);
}

}  // namespace tunedeck
