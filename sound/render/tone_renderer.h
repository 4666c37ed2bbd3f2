#pragma once
// Turns the tone timeline into PCM samples: a band-limited square wave whose
// phase and fractional sample position carry on from tone to tone, so that
// joined tones sound as one unbroken wave. The live audio callback and the
// offline renders (tests, WAV and exported files) share this code. The PC
// voices follow the timer's pitch steps, change pitch where a period ends,
// and the `pc` voice passes the finished wave through the speaker's cone.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sound/render/speaker_cone.h"
#include "sound/render/speaker_voice.h"
#include "sound/audio_output.h"

namespace tunedeck {

// The wave's peak level, full scale being 1: square waves sound loud.
inline constexpr float kToneLevel = 0.2f;

// Tones at or above this fraction of the sample rate are rendered as
// silence: their fundamental would fall into the band-limiting filter's
// transition band, and they are beyond hearing at the usual rates anyway.
inline constexpr double kHighestToneFraction = 0.45;

class ToneRenderer {
 public:
  explicit ToneRenderer(int sampleRate, SpeakerVoice voice = SpeakerVoice::Clean);

  int sampleRate() const { return rate_; }

  // Starts over from silence: the next output sample sounds the timeline at `time`.
  void restart(Nanos time);
  // The timeline time the next output sample sounds.
  Nanos nextSampleTime() const;
  // How far past the time of its latest output sample the renderer has read
  // the timeline: each edge of the wave is shaped from both sides.
  Nanos readAhead() const;

  // Renders the next samples. `tones` is sorted and non-overlapping, holds
  // every tone that sounds from the renderer's read position on, and may
  // change from call to call; a tone that started before the read position
  // and was not in an earlier call sounds from the read position on.
  void render(std::span<const ScheduledTone> tones, std::span<float> out);

  // How many tones began sounding after their start because they came after
  // the renderer had read past it.
  std::uint64_t missedStarts() const { return missedStarts_; }

 private:
  // Half the width of the band-limited step, in samples.
  static constexpr int kHalfWidth = 24;
  static constexpr int kRingSize = 64;
  static_assert(kRingSize >= 2 * kHalfWidth && (kRingSize & (kRingSize - 1)) == 0);

  // A place on the sample grid: sample index and the fraction past it.
  struct GridPosition {
    std::int64_t index = 0;
    double fraction = 0;
  };

  Nanos timeOf(std::int64_t index) const;
  GridPosition positionOf(Nanos time) const;
  // How a tone's wave runs: cycles per sample (0 when nothing sounds) and
  // the share of each cycle it spends high.
  struct WaveShape {
    double step = 0;
    double highShare = 0.5;
  };
  WaveShape shapeOf(int frequency) const;

  void findState(std::span<const ScheduledTone> tones);
  void takeChange(std::span<const ScheduledTone> tones, double at);
  void nextChangeAfter(std::span<const ScheduledTone> tones, Nanos time);
  void processInterval(std::span<const ScheduledTone> tones);
  void advanceWave(double from, double to);
  void takePendingShape();
  void moveLevel(double at, double level);
  float& ringAt(std::int64_t index) { return ring_[static_cast<std::size_t>(index & (kRingSize - 1))]; }

  int rate_;
  SpeakerVoice voice_;
  std::optional<SpeakerCone> cone_;
  Nanos origin_{0};               // the time of grid sample 0
  std::int64_t generated_ = 0;    // the next grid interval to work out
  std::int64_t firstOutput_ = 0;  // grid samples before it were never fully shaped
  std::array<float, kRingSize> ring_{};

  int frequency_ = 0;       // the tone sounding now, 0 when silent
  double step_ = 0;         // its cycles per sample, 0 when nothing sounds
  double highShare_ = 0.5;  // the phase at which the wave falls
  double phase_ = 0;        // in cycles: high in [0, highShare_), low in [highShare_, 1)
  // A PC voice's next pitch, waiting for the end of the sounding period.
  std::optional<WaveShape> pending_;
  double level_ = 0;        // the unshaped wave's level
  std::size_t cursor_ = 0;  // the first tone that has not ended, in the current call
  bool hasChange_ = false;
  Nanos changeTime_{0};
  GridPosition change_;
  std::uint64_t missedStarts_ = 0;
};

// Renders `sampleCount` samples of the timeline starting at `from`.
std::vector<float> renderTimeline(std::span<const ScheduledTone> tones, Nanos from, std::size_t sampleCount,
                                  int sampleRate, SpeakerVoice voice = SpeakerVoice::Clean);

}  // namespace tunedeck
