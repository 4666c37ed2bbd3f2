#pragma once
// The tone timeline shared between the program and an audio callback that
// runs on its own thread. The program appends and cuts tones; the callback
// fills each device buffer by rendering the timeline a fixed lag behind the
// clock, so a tone queued up to kToneJoinGrace late still sounds from its
// start and joins the one before without a gap.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>

#include "tones/audio_output.h"
#include "sound/tone_renderer.h"

namespace tunedeck {

class ToneStream : public AudioOutput {
 public:
  // For a device that asks for `bufferSamples` samples at a time.
  ToneStream(int sampleRate, int bufferSamples);

  void schedule(const ScheduledTone& tone) override;
  void stopAt(Nanos time) override;

  // The audio callback: fills the buffer handed over at `now` on the clock
  // of the tones. Follows the clock when the device's own pace drifts from
  // it, and catches up at once after a stall.
  void fill(std::span<float> out, Nanos now);

  // How far behind the clock the buffers sound the timeline.
  Nanos lag() const { return lag_; }

  // How many tones were queued too late to sound from their start.
  std::uint64_t missedStarts() const { return missedStarts_; }

 private:
  // Enough for a full queue and what has ended but is not yet rendered; a
  // stalled device loses the oldest tones first.
  static constexpr std::size_t kCapacity = 256;
  // The most tones one buffer can need; more would be shorter than a sample.
  static constexpr std::size_t kPerBuffer = 64;

  std::size_t takeSnapshot(Nanos readFrom, Nanos readUpTo, std::array<ScheduledTone, kPerBuffer>& into);
  void followClock(Nanos target);

  // Shared with the callback, under mutex_.
  std::mutex mutex_;
  std::array<ScheduledTone, kCapacity> tones_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;

  // The callback's own.
  ToneRenderer renderer_;
  Nanos bufferTime_;
  Nanos lag_;
  bool started_ = false;
  double driftNanos_ = 0;
  std::atomic<std::uint64_t> missedStarts_{0};
};

}  // namespace tunedeck
