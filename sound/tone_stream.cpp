#include "sound/tone_stream.h"

#include <algorithm>
#include <cmath>

namespace tunedeck {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// How late a callback may come on top of its buffer's time without a join being missed.
constexpr Nanos kCallbackJitter = microseconds(1000);
// A device this far off the clock has stalled or raced ahead: jump back onto the clock.
constexpr Nanos kCatchUpBeyond = milliseconds(20);
// The device's pace is followed gently, by at most 0.5% of each buffer's
// time, which no ear hears; a 64th of the smoothed offset is corrected per
// buffer. The smoothing follows buffers that come early within two buffers
// but ones that come late only over 16: a device that asks for its buffers
// in bursts is kept far enough behind that its earliest buffer still misses
// no join.
constexpr double kMostSlew = 0.005;
constexpr double kEarlySmoothing = 1.0 / 2;
constexpr double kLateSmoothing = 1.0 / 16;
constexpr double kCorrection = 1.0 / 64;

Nanos samplesTime(std::size_t samples, int rate) {
  return Nanos(static_cast<std::int64_t>(samples) * 1'000'000'000 / rate);
}

}  // namespace

ToneStream::ToneStream(int sampleRate, int bufferSamples)
    : renderer_(sampleRate),
      bufferTime_(samplesTime(static_cast<std::size_t>(bufferSamples), sampleRate)),
      lag_(bufferTime_ + kToneJoinGrace + renderer_.readAhead() + kCallbackJitter) {}

void ToneStream::schedule(const ScheduledTone& tone) {
  // Silence is the absence of tones here.
  if (tone.frequency == 0 || tone.end <= tone.start) return;
  const std::lock_guard lock(mutex_);
  ScheduledTone entry = tone;
  if (count_ > 0) {
    // Keep the timeline in order even if a caller breaks it.
    const ScheduledTone& last = tones_[(first_ + count_ - 1) % kCapacity];
    entry.start = std::max(entry.start, last.end);
    if (entry.end <= entry.start) return;
  }
  if (count_ == kCapacity) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  tones_[(first_ + count_) % kCapacity] = entry;
  ++count_;
}

void ToneStream::stopAt(Nanos time) {
  const std::lock_guard lock(mutex_);
  while (count_ > 0 && tones_[(first_ + count_ - 1) % kCapacity].start >= time) --count_;
  if (count_ > 0) {
    ScheduledTone& last = tones_[(first_ + count_ - 1) % kCapacity];
    last.end = std::min(last.end, time);
  }
}

void ToneStream::fill(std::span<float> out, Nanos now) {
  followClock(now - lag_);
  const Nanos readFrom = renderer_.nextSampleTime();
  const Nanos readUpTo = readFrom + renderer_.readAhead() + samplesTime(out.size() + 1, renderer_.sampleRate());
  std::array<ScheduledTone, kPerBuffer> snapshot;
  const std::size_t taken = takeSnapshot(readFrom, readUpTo, snapshot);
  renderer_.render(std::span(snapshot).first(taken), out);
  missedStarts_ = renderer_.missedStarts();
}

std::size_t ToneStream::takeSnapshot(Nanos readFrom, Nanos readUpTo, std::array<ScheduledTone, kPerBuffer>& into) {
  const std::lock_guard lock(mutex_);
  while (count_ > 0 && tones_[first_].end <= readFrom) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  std::size_t taken = 0;
  while (taken < count_ && taken < into.size()) {
    const ScheduledTone& tone = tones_[(first_ + taken) % kCapacity];
    if (tone.start >= readUpTo) break;
    into[taken++] = tone;
  }
  return taken;
}

// `target` is the time the buffer's first sample should sound.
void ToneStream::followClock(Nanos target) {
  if (!started_) {
    renderer_.restart(target);
    started_ = true;
    return;
  }
  const auto offset = static_cast<double>((renderer_.nextSampleTime() - target).count());
  const auto catchUp = static_cast<double>(std::max(kCatchUpBeyond, 4 * bufferTime_).count());
  if (std::abs(offset) > catchUp) {
    renderer_.shiftTimeline(Nanos(std::llround(-offset)));
    driftNanos_ = 0;
    return;
  }
  driftNanos_ += (offset - driftNanos_) * (offset > driftNanos_ ? kEarlySmoothing : kLateSmoothing);
  const double most = kMostSlew * static_cast<double>(bufferTime_.count());
  renderer_.shiftTimeline(Nanos(std::llround(std::clamp(-driftNanos_ * kCorrection, -most, most))));
}

}  // namespace tunedeck
