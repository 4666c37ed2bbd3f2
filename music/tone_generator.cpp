#include "music/tone_generator.h"

#include <cmath>

namespace tunedeck {
namespace {

// 18.2 ticks of 22 units in a second: 400.4 units, so a unit is 10^10 / 4004 ns.
constexpr std::int64_t kNanosPerTenUnitsNumerator = 10'000'000'000;  // ten seconds
constexpr std::int64_t kUnitsPerTenSeconds = 4004;

Outcome illegalFunctionCall() {
  return runTrapped([] { return std::optional<ErrorKind>(ErrorKind::IllegalFunctionCall); });
}

}  // namespace

Nanos lengthUnitsToNanos(std::int64_t units) {
  // Whole ten-second spans first, so that no product overflows.
  const std::int64_t spans = units / kUnitsPerTenSeconds;
  const std::int64_t rest = units % kUnitsPerTenSeconds;
  return Nanos(spans * kNanosPerTenUnitsNumerator +
               (rest * kNanosPerTenUnitsNumerator + kUnitsPerTenSeconds / 2) / kUnitsPerTenSeconds);
}

SongTones::SongTones(ToneGenerator& tones) : tones_(tones) { tones_.useFor(ToneUse::Song); }

SongTones::~SongTones() { tones_.useFor(ToneUse::Live); }

ToneGenerator::ToneGenerator(Console& console, AudioOutput& output) : console_(console), output_(output) {}

Outcome ToneGenerator::sound(int frequency, double durationTicks) {
  if (!toneDurationAccepted(durationTicks)) return illegalFunctionCall();
  if (durationTicks == 0) {
    stopAll();
    return Outcome::Done;
  }
  const std::int64_t units = std::llround(durationTicks * kLengthUnitsPerTick);
  if (units == 0) return Outcome::Done;
  if (music_.mode == MusicMode::Background) {
    if (!toneFrequencyAccepted(frequency)) return illegalFunctionCall();
    queue(frequency, units);
    return Outcome::Done;
  }
  // The tone goes to the output up to its lead early, so it joins the one
  // before without a gap, but the call returns only when the earlier tones
  // have ended: the caller's next look at the keyboard falls while its own
  // tone sounds, as it is heard.
  const Nanos earlierEnd = timelineEnd_;
  waitForLead();
  if (toneFrequencyAccepted(frequency)) queue(frequency, units);
  console_.waitUntil(earlierEnd, WakeOn::Deadline);
  if (!toneFrequencyAccepted(frequency)) return illegalFunctionCall();
  return Outcome::Done;
}

void ToneGenerator::playMusic(std::string_view text) {
  for (const MusicEntry& entry : readMusicString(text, music_)) queue(entry.frequency, entry.units);
  if (music_.mode == MusicMode::Foreground) waitUntilSilent();
}

void ToneGenerator::waitUntilSilent() {
  console_.waitUntil(timelineEnd_, WakeOn::Deadline);
  queuedEnds_.clear();
}

void ToneGenerator::waitForLead() { console_.waitUntil(timelineEnd_ - output_.lead(), WakeOn::Deadline); }

void ToneGenerator::stopAll() {
  const Nanos now = console_.now();
  output_.stopAt(now);
  runStart_ = now;
  runUnits_ = 0;
  timelineEnd_ = now;
  queuedEnds_.clear();
}

void ToneGenerator::waitForRoom() {
  for (;;) {
    const Nanos now = console_.now();
    while (!queuedEnds_.empty() && queuedEnds_.front() <= now) queuedEnds_.pop_front();
    if (queuedEnds_.size() < kToneQueueRoom) return;
    console_.waitUntil(queuedEnds_.front(), WakeOn::Deadline);
  }
}

void ToneGenerator::queue(int frequency, std::int64_t units) {
  waitForRoom();
  const Nanos now = console_.now();
  // Joined to the tone before while that still sounds, or else a new run starting now.
  const bool joins = now <= timelineEnd_;
  if (!joins) {
    runStart_ = now;
    runUnits_ = 0;
  }
  const Nanos start = joins ? timelineEnd_ : now;
  runUnits_ += units;
  const Nanos end = runStart_ + lengthUnitsToNanos(runUnits_);
  output_.schedule(ScheduledTone{frequency, start, end});
  timelineEnd_ = end;
  queuedEnds_.push_back(end);
}

}  // namespace tunedeck
