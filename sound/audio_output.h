#pragma once
// The platform seam below the ToneGenerator: something that sounds a timeline
// of square-wave tones on the console's clock.

#include "base/clock.h"

namespace tunedeck {

// One entry of the tone timeline: frequency 0 is silence. Times are on the
// console's clock; a tone that follows another starts exactly at its end,
// and an output sounds it joined to that one without a gap.
struct ScheduledTone {
  int frequency = 0;
  Nanos start{0};
  Nanos end{0};
  friend bool operator==(const ScheduledTone&, const ScheduledTone&) = default;
};

// How long before the earlier tones end a sound device wants the next one:
// far more than a loaded machine delays a waking thread, so joined tones
// reach the device in time to sound without a gap.
inline constexpr Nanos kToneLead = std::chrono::milliseconds(50);
// The same for a song, which sounds through a larger device buffer that a
// sound server reads further ahead.
inline constexpr Nanos kSongToneLead = std::chrono::milliseconds(120);

// What the tones are played for. Live keys (the audition, recording,
// sustain mode) want the least latency; a song knows its next tones and may
// sound through a deeper device queue, which rides out a loaded machine.
enum class ToneUse { Live, Song };

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // How long before the earlier tones end a Foreground `sound` hands over
  // its tone. The real and the silent outputs share kToneLead, so a program
  // keeps one schedule with sound and without; a log for tests needs none.
  virtual Nanos lead() const { return Nanos(0); }
  // Appends a tone to the timeline; tones arrive in time order.
  virtual void schedule(const ScheduledTone& tone) = 0;
  // Silences everything from the given time on and forgets what was scheduled after it.
  virtual void stopAt(Nanos time) = 0;
  // Takes the use of the tones that follow; a device may change its queue
  // at the next silence, so no sounding tone is cut. Every output says what
  // it does with it, so a wrapper cannot lose it on the way to the device.
  virtual void useFor(ToneUse use) = 0;
};

}  // namespace tunedeck
