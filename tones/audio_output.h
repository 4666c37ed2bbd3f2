#pragma once
// The platform seam below the ToneGenerator: something that sounds a timeline
// of square-wave tones on the console's clock.

#include "screen/console_backend.h"

namespace tunedeck {

// One entry of the tone timeline: frequency 0 is silence. Times are on the
// console's clock; a tone that follows another starts exactly at its end.
struct ScheduledTone {
  int frequency = 0;
  Nanos start{0};
  Nanos end{0};
  friend bool operator==(const ScheduledTone&, const ScheduledTone&) = default;
};

// A tone queued this soon after the end of the one before it still starts
// exactly at that end, so consecutive tones join without a gap. An output
// must run at least this far behind the clock to sound such a join.
inline constexpr Nanos kToneJoinGrace = std::chrono::milliseconds(4);

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Appends a tone to the timeline; tones arrive in time order.
  virtual void schedule(const ScheduledTone& tone) = 0;
  // Silences everything from the given time on and forgets what was scheduled after it.
  virtual void stopAt(Nanos time) = 0;
};

}  // namespace tunedeck
