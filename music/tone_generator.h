#pragma once
// The ToneGenerator: one square-wave voice with a tone queue, paced on the
// Console's clock. `sound` waits for every earlier tone, starts its own and
// returns at once (Foreground mode).

#include <cstdint>
#include <deque>
#include <string_view>

#include "sound/audio_output.h"
#include "console/console.h"
#include "base/failure.h"
#include "music/music_string.h"

namespace tunedeck {

// How many tones and silences the queue holds, the sounding one included.
inline constexpr std::size_t kToneQueueRoom = 32;

// What `sound` accepts: a duration in clock ticks from 0 up to, not
// including, kLongestToneTicks, and silence (0) or a tone from kLowestTone to
// kHighestTone Hz; the lowest tones a speaker cannot make are refused.
inline constexpr double kLongestToneTicks = 65535.5;
inline constexpr int kLowestTone = 37;
inline constexpr int kHighestTone = 32767;
// NaN is refused with the out-of-range lengths.
constexpr bool toneDurationAccepted(double ticks) { return ticks >= 0 && ticks < kLongestToneTicks; }
constexpr bool toneFrequencyAccepted(int frequency) {
  return frequency == 0 || (frequency >= kLowestTone && frequency <= kHighestTone);
}

// The time of a number of 1/22-tick length units, to the nearest nanosecond.
Nanos lengthUnitsToNanos(std::int64_t units);

class ToneGenerator;

// Plays a song's tones for as long as it lives, then live ones again.
class SongTones {
 public:
  explicit SongTones(ToneGenerator& tones);
  ~SongTones();
  SongTones(const SongTones&) = delete;
  SongTones& operator=(const SongTones&) = delete;

 private:
  ToneGenerator& tones_;
};

class ToneGenerator {
 public:
  ToneGenerator(Console& console, AudioOutput& output);

  // Plays a tone (frequency 0: silence) for the duration in clock ticks.
  // In Foreground mode it returns when the earlier tones have ended, its own
  // handed to the output the output's lead before that. Duration 0 stops
  // all sound at once. A negative duration, one of 65535.5 ticks or more, a
  // negative frequency or one of 1-36 Hz raises "Illegal function call"
  // (the frequency only after the wait).
  Outcome sound(int frequency, double durationTicks);

  // Plays a music string (T, O, A-G with lengths, P, MB, MF); see
  // readMusicString. In Foreground mode at its end, waits until all has sounded.
  void playMusic(std::string_view text);

  // Waits until every queued tone and silence has ended.
  void waitUntilSilent();

  MusicMode musicMode() const { return music_.mode; }

  // Tells the output what the following tones are for.
  void useFor(ToneUse use) { output_.useFor(use); }

  // When everything queued so far has sounded.
  Nanos timelineEnd() const { return timelineEnd_; }

 private:
  void stopAll();
  void waitForRoom();
  void waitForLead();
  void queue(int frequency, std::int64_t units);

  Console& console_;
  AudioOutput& output_;
  MusicState music_;
  // Ends are counted in whole units from the start of the current run of
  // joined tones, so a long song ends on time however many tones it has.
  Nanos runStart_{0};
  std::int64_t runUnits_ = 0;
  Nanos timelineEnd_{0};
  // The ends of the queued entries that may not have ended yet, oldest first.
  std::deque<Nanos> queuedEnds_;
};

}  // namespace tunedeck
