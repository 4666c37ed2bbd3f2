#pragma once
// The tone timeline shared between the program and an audio callback that
// runs on its own thread. Tones are placed on the stream's own time, counted
// in the samples the device has taken: a tone that follows another starts
// exactly at its end there, so the device's pace, not the clock, carries a
// run of joined tones, and no sounding tone is ever stretched. Where a tone
// starts after silence it is placed as early as the next buffer allows; a
// delay-locked loop over the device's consumption maps the clock onto the
// stream, so a tone after a rest inside a run may be moved back onto the
// clock when the device's pace has drifted from it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "sound/render/tone_renderer.h"
#include "sound/audio_output.h"
#include "sound/device/ring.h"

namespace tunedeck {

class ToneStream : public AudioOutput {
 public:
  // For a device that asks for `bufferSamples` samples at a time.
  ToneStream(int sampleRate, int bufferSamples, SpeakerVoice voice = SpeakerVoice::Clean);

  Nanos lead() const override { return kToneLead; }
  void schedule(const ScheduledTone& tone) override;
  void stopAt(Nanos time) override;
  // The stream keeps the buffer of the device it was made for.
  void useFor(ToneUse) override {}

  // The audio callback: fills the buffer handed over at `now` on the clock of the tones.
  void fill(std::span<float> out, Nanos now);

  // Whether anything is queued or sounding, as of the last buffer.
  bool idle() const { return idle_; }
  // The clock time of the last buffer that held sound.
  Nanos lastSoundAt() const { return Nanos(lastSoundAt_.load()); }
  // The clock time of the last buffer the device asked for.
  Nanos lastFillAt() const { return Nanos(lastFillAt_.load()); }

  // How many tones were queued too late to sound from their start or to
  // join the tone before.
  std::uint64_t missedStarts() const { return missedStarts_; }
  // How many buffers the device asked for so late, while sound was queued,
  // that what it had been handed must have run out.
  std::uint64_t lateBuffers() const { return lateBuffers_; }

  int bufferSamples() const { return bufferSamples_; }

 private:
  // Enough for a full queue and what has ended but is not yet rendered; a
  // stalled device loses the oldest tones first.
  static constexpr std::size_t kQueuedTones = 256;
  // The most tones one buffer can need; more would be shorter than a sample.
  static constexpr std::size_t kPerBuffer = 64;

  // The delay-locked loop's view of the device: the clock time it asked for
  // the buffer that starts at stream time `position`, and its period.
  struct DevicePace {
    bool locked = false;
    double askedAt = 0;   // ns on the clock, smoothed
    double period = 0;    // ns per buffer, smoothed
    double position = 0;  // stream time of that buffer's first sample, ns
    Nanos lockedAt{0};    // when the loop began watching
    double jitter = 0;    // its recent largest error, ns
  };

  void track(Nanos now);
  void catchUp(Nanos stall);
  std::size_t takeSnapshot(Nanos readFrom, Nanos readUpTo, std::array<ScheduledTone, kPerBuffer>& into);
  void append(const ScheduledTone& tone);
  void cutFrom(Nanos cut);
  Nanos streamTimeOfClock(Nanos time) const;
  Nanos earliestStart() const;
  bool loopSettled() const;

  // Shared with the callback, under mutex_. Tone times here are stream times.
  std::mutex mutex_;
  Ring<ScheduledTone, kQueuedTones> tones_;
  DevicePace pace_;
  Nanos readFrom_{0};  // the stream time the next buffer reads from
  Nanos lastCall_{0};  // when the device last asked for a buffer
  // The run of joined entries being queued: where it was anchored on the
  // clock and on the stream, and the clock end of its last entry.
  bool inRun_ = false;
  Nanos runClock_{0};
  Nanos runStream_{0};
  Nanos runClockEnd_{0};
  Nanos runLead_{0};              // how far ahead of the device's pace the run was anchored
  bool runLeadSettled_ = false;   // measured by a settled loop
  bool afterRest_ = false;        // the run's last entry was silence
  bool runBeforeDevice_ = false;  // the run began before the device's first buffer
  std::uint64_t lateJoins_ = 0;

  // The callback's own.
  ToneRenderer renderer_;
  int bufferSamples_;
  Nanos bufferTime_;
  bool called_ = false;
  std::atomic<bool> idle_{true};
  std::atomic<std::int64_t> lastSoundAt_{0};
  std::atomic<std::int64_t> lastFillAt_{0};
  std::atomic<std::uint64_t> missedStarts_{0};
  std::atomic<std::uint64_t> lateBuffers_{0};
};

}  // namespace tunedeck
