/*
 * Lays tones end to end on the console's clock. timelineEnd_ marks where the last accepted tone
 * ends: the next call waits for it in Foreground mode, picks its start from it and moves it on. A
 * caller is thus held up by the previous tone, not by its own.
 */
#include "console/tone_generator.h"

#include <cmath>

namespace tunedeck {
namespace {

// A tone queued this soon after the previous one ended still joins it without a gap.
constexpr Nanos kJoinGrace = std::chrono::milliseconds(5);

}  // namespace

ToneGenerator::ToneGenerator(Console& console, AudioOutput& output) : console_(console), output_(output) {}

Outcome ToneGenerator::sound(int frequency, double durationTicks) {
  if (durationTicks < 0 || durationTicks >= 65535.5) return runTrapped([] { return ErrorKind::IllegalFunctionCall; });
  if (durationTicks == 0) {
    const Nanos t = console_.now();
    output_.stopAt(t);
    timelineEnd_ = t;
    return Outcome::Done;
  }
  // Lengths are rounded to 1/22 of a tick: 0.5625 gives 12.375, so 12 units. 0.02 gives 0 and
  // returns without waiting or queuing.
  const long long units = std::llround(durationTicks * 22.0);
  if (units == 0) return Outcome::Done;
  if (mode_ == MusicMode::Foreground) console_.waitUntil(timelineEnd_, WakeOn::Deadline);
  if (frequency < 0 || (frequency >= 1 && frequency <= 36)) {
    return runTrapped([] { return ErrorKind::IllegalFunctionCall; });
  }
  const Nanos t = console_.now();
  // A timelineEnd_ still ahead of t makes the difference negative, so the tone queues behind it; 3
  // ms late still joins, 8 ms late starts at t.
  const Nanos start = (t - timelineEnd_ <= kJoinGrace) ? timelineEnd_ : t;
  const Nanos end = start + ticksToNanos(static_cast<double>(units) / 22.0);
  output_.schedule(ScheduledTone{frequency, start, end});
  timelineEnd_ = end;
  return Outcome::Done;
}

void ToneGenerator::playMusic(std::string_view) {
  // Filled in with the music-string player.
}

}  // namespace tunedeck
