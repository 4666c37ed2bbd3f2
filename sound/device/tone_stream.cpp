#include "sound/device/tone_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunedeck {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A device this late has stalled: what it was late for is skipped, so the
// tones after it sound when the clock says. Shorter delays are within what a
// sound server may keep queued, and the run goes on unbroken.
constexpr Nanos kStallBeyond = milliseconds(200);
// A buffer asked for one and a half periods later than due (while sound
// was queued) means the device ran dry: a sound server keeps about one
// buffer queued beyond the one being filled (sdl_audio_output.h), and may
// ask for the next one anywhere within that.
constexpr double kLateShare = 2.5;
// The delay-locked loop's bandwidth: slow enough to smooth a device that
// asks in bursts, fast enough to settle within seconds.
constexpr double kLoopBandwidthHz = 0.5;
// Inside a run a tone after a rest is moved back onto the clock only when
// the device's pace has carried it this far off; nearer, nothing moves (a
// device that asks in bursts leaves the loop's estimate a few ms off).
constexpr Nanos kRealignBeyond = milliseconds(10);
// ... or beyond twice the loop's recent error, where a server asks in
// bursts (PipeWire's pulse protocol takes four small buffers at a time);
// and not before the loop has watched the device this long.
constexpr double kRealignOverJitter = 2.0;
constexpr Nanos kSettleBeforeRealign = milliseconds(1000);
// How fast the loop's remembered error fades.
constexpr double kJitterMemorySeconds = 2.0;

Nanos samplesTime(std::size_t samples, int rate) {
  return Nanos(static_cast<std::int64_t>(samples) * 1'000'000'000 / rate);
}

// The time of so many samples, rounded up, so a tone placed from it is never read past.
Nanos samplesTimeUp(std::size_t samples, int rate) {
  return Nanos((static_cast<std::int64_t>(samples) * 1'000'000'000 + rate - 1) / rate);
}

}  // namespace

ToneStream::ToneStream(int sampleRate, int bufferSamples, SpeakerVoice voice)
    : renderer_(sampleRate, voice), bufferSamples_(bufferSamples),
      bufferTime_(samplesTime(static_cast<std::size_t>(bufferSamples), sampleRate)) {
  renderer_.restart(Nanos(0));
  readFrom_ = renderer_.nextSampleTime() + renderer_.readAhead();
}

Nanos ToneStream::earliestStart() const { return readFrom_; }

bool ToneStream::loopSettled() const { return pace_.locked && lastCall_ - pace_.lockedAt >= kSettleBeforeRealign; }

// Where the clock time falls on the stream by the device's pace so far.
Nanos ToneStream::streamTimeOfClock(Nanos time) const {
  if (!pace_.locked) return readFrom_;
  const double buffers = (static_cast<double>(time.count()) - pace_.askedAt) / pace_.period;
  return Nanos(std::llround(pace_.position + buffers * static_cast<double>(bufferTime_.count())));
}

void ToneStream::schedule(const ScheduledTone& tone) {
  if (tone.end <= tone.start) return;
  const std::lock_guard lock(mutex_);
  bool joined = inRun_ && tone.start == runClockEnd_;
  if (joined && runStream_ + (tone.start - runClock_) < earliestStart()) {
    // Queued after the stream passed its place: it starts as after silence,
    // which is a gap when a tone sounded before it.
    if (!afterRest_) ++lateJoins_;
    joined = false;
  }
  if (!joined) {
    // After silence: in the next buffer, unless it is to start clearly
    // later than the device's last buffer was asked for. Whatever a device
    // that trails the clock still holds of earlier tones has ended by the
    // clock, and gives way.
    cutFrom(earliestStart());
    inRun_ = true;
    runBeforeDevice_ = !pace_.locked;
    runClock_ = tone.start;
    const bool later = pace_.locked && tone.start > lastCall_ + 2 * bufferTime_;
    runStream_ = later ? std::max(earliestStart(), streamTimeOfClock(tone.start)) : earliestStart();
    // A sound server may drop the very first samples of a stream that joins
    // a running device: a device that has not asked for a buffer yet gets
    // one buffer of silence first.
    if (runBeforeDevice_) runStream_ += bufferTime_;
    runLead_ = runStream_ - streamTimeOfClock(tone.start);
    runLeadSettled_ = loopSettled();
  } else if (afterRest_ && tone.frequency != 0 && loopSettled()) {
    // The rest before this tone may absorb how far the device's pace has
    // carried the run from the clock; a sounding tone is never moved.
    const Nanos placed = runStream_ + (tone.start - runClock_);
    if (!runLeadSettled_) {
      // The run began while the loop still settled (a device that starts
      // in a burst): where it stands now is the run's lead from here on.
      runLead_ = placed - streamTimeOfClock(tone.start);
      runLeadSettled_ = true;
    }
    const Nanos wanted = streamTimeOfClock(tone.start) + runLead_;
    const Nanos drift = placed - wanted;
    const Nanos beyond = std::max(kRealignBeyond, Nanos(std::llround(kRealignOverJitter * pace_.jitter)));
    if (drift > beyond || drift < -beyond) {
      Nanos moved = std::max(wanted, earliestStart());
      if (!tones_.empty()) moved = std::max(moved, tones_.back().end);
      runStream_ += moved - placed;
    }
  }
  runClockEnd_ = tone.end;
  afterRest_ = tone.frequency == 0;
  if (tone.frequency == 0) return;  // silence is the absence of tones here
  append({tone.frequency, runStream_ + (tone.start - runClock_), runStream_ + (tone.end - runClock_)});
}

void ToneStream::append(const ScheduledTone& tone) {
  ScheduledTone entry = tone;
  if (!tones_.empty()) {
    // Keep the timeline in order even if a caller breaks it.
    entry.start = std::max(entry.start, tones_.back().end);
    if (entry.end <= entry.start) return;
  }
  tones_.push_back(entry);  // a stalled device loses the oldest first
  idle_ = false;
}

void ToneStream::cutFrom(Nanos cut) {
  while (!tones_.empty() && tones_.back().start >= cut) tones_.pop_back();
  if (!tones_.empty()) tones_.back().end = std::min(tones_.back().end, cut);
}

void ToneStream::stopAt(Nanos time) {
  const std::lock_guard lock(mutex_);
  cutFrom(inRun_ ? std::max(earliestStart(), runStream_ + (time - runClock_)) : earliestStart());
  inRun_ = false;
}

void ToneStream::fill(std::span<float> out, Nanos now) {
  lastFillAt_ = now.count();
  std::array<ScheduledTone, kPerBuffer> snapshot;
  std::size_t taken = 0;
  std::uint64_t lateJoins = 0;
  {
    const std::lock_guard lock(mutex_);
    lateJoins = lateJoins_;
    track(now);
    const Nanos readFrom = renderer_.nextSampleTime();
    const Nanos readUpTo = readFrom + renderer_.readAhead() + samplesTime(out.size() + 1, renderer_.sampleRate());
    taken = takeSnapshot(readFrom, readUpTo, snapshot);
    // A tone queued from now on can start no earlier than the next buffer reads.
    readFrom_ = readFrom + samplesTimeUp(out.size(), renderer_.sampleRate()) + renderer_.readAhead();
    idle_ = tones_.empty();
  }
  renderer_.render(std::span(snapshot).first(taken), out);
  missedStarts_ = renderer_.missedStarts() + lateJoins;
  if (taken > 0) lastSoundAt_ = now.count();
}

// The delay-locked loop: a second-order loop over the times the device asks
// for its buffers, as audio servers smooth their clocks.
void ToneStream::track(Nanos now) {
  const Nanos position = renderer_.nextSampleTime();
  const bool fresh = !called_;
  const Nanos since = now - lastCall_;
  called_ = true;
  lastCall_ = now;
  if (fresh && inRun_ && runBeforeDevice_) {
    if (runClock_ > now) {
      // The run was handed over ahead of its start, as a sound device
      // wants its tones: it starts as far into the stream as it lies ahead.
      catchUp(now - runClock_);
    } else if (now - runClock_ > kStallBeyond) {
      // The device started long after the run did: it joins the run where
      // the clock has got to, as after a stall.
      catchUp(now - runClock_ - bufferTime_);
    }
  }
  runBeforeDevice_ = false;
  if (fresh || since > std::max(kStallBeyond, 4 * bufferTime_)) {
    if (!fresh && !idle_) {
      catchUp(since - bufferTime_);
      ++lateBuffers_;
    }
    pace_ = {true,
             static_cast<double>(now.count()),
             static_cast<double>(bufferTime_.count()),
             static_cast<double>(position.count()),
             now,
             0.0};
    return;
  }
  if (!idle_ && static_cast<double>(since.count()) > kLateShare * static_cast<double>(bufferTime_.count())) {
    ++lateBuffers_;
  }
  const double omega = 2 * std::numbers::pi * kLoopBandwidthHz * pace_.period / 1e9;
  const double predicted = pace_.askedAt + pace_.period;
  const double error = static_cast<double>(now.count()) - predicted;
  pace_.jitter = std::max(std::abs(error), pace_.jitter * std::exp(-pace_.period / 1e9 / kJitterMemorySeconds));
  pace_.askedAt = predicted + std::numbers::sqrt2 * omega * error;
  pace_.period = std::clamp(pace_.period + omega * omega * error, 0.5 * static_cast<double>(bufferTime_.count()),
                            2.0 * static_cast<double>(bufferTime_.count()));
  pace_.position = static_cast<double>(position.count());
}

// What a stalled device was late for is dropped: everything queued moves
// back by the stall, so later tones sound when the clock says (a negative
// stall moves them later).
void ToneStream::catchUp(Nanos stall) {
  for (std::size_t i = 0; i < tones_.size(); ++i) {
    ScheduledTone& tone = tones_[i];
    tone.start -= stall;
    tone.end -= stall;
  }
  runStream_ -= stall;
}

std::size_t ToneStream::takeSnapshot(Nanos readFrom, Nanos readUpTo, std::array<ScheduledTone, kPerBuffer>& into) {
  while (!tones_.empty() && tones_.front().end <= readFrom) tones_.pop_front();
  std::size_t taken = 0;
  while (taken < tones_.size() && taken < into.size()) {
    const ScheduledTone& tone = tones_[taken];
    if (tone.start >= readUpTo) break;
    into[taken++] = tone;
  }
  return taken;
}

}  // namespace tunedeck
