#pragma once
// The ToneGenerator: one square-wave voice with a tone queue, paced on the
// Console's clock. `sound` waits for every earlier tone, starts its own and
// returns at once (Foreground mode).

#include <string_view>

#include "console/audio_output.h"
#include "console/console.h"
#include "console/failure.h"

namespace tunedeck {

enum class MusicMode { Foreground, Background };

class ToneGenerator {
 public:
  ToneGenerator(Console& console, AudioOutput& output);

  // Plays a tone (frequency 0: silence) for the duration in clock ticks.
  // Duration 0 stops all sound at once. A negative duration, one of 65535.5
  // ticks or more, a negative frequency or one of 1-36 Hz raises
  // "Illegal function call" (the frequency only after the wait).
  Outcome sound(int frequency, double durationTicks);

  // Plays a music string (T, O, A-G with lengths, P, MB, MF).
  void playMusic(std::string_view text);

  MusicMode musicMode() const { return mode_; }

  // When everything queued so far has sounded.
  Nanos timelineEnd() const { return timelineEnd_; }

 private:
  Console& console_;
  AudioOutput& output_;
  MusicMode mode_ = MusicMode::Foreground;
  Nanos timelineEnd_{0};
};

}  // namespace tunedeck
