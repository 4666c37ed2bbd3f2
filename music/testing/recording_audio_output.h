#pragma once
// Test support: an AudioOutput that keeps the tone timeline as a log, so a
// test checks what would have sounded without a sound device.

#include <vector>

#include "sound/audio_output.h"

namespace tunedeck {

// An AudioOutput for tests: keeps the timeline as a log, cut where sound was stopped.
// It may ask for its tones ahead, as a sound device does.
class RecordingAudioOutput : public AudioOutput {
 public:
  explicit RecordingAudioOutput(Nanos lead = Nanos(0)) : lead_(lead) {}
  Nanos lead() const override { return lead_; }
  void schedule(const ScheduledTone& tone) override { log_.push_back(tone); }
  void stopAt(Nanos time) override;
  void useFor(ToneUse use) override { uses_.push_back({use, log_.size()}); }
  const std::vector<ScheduledTone>& tones() const { return log_; }
  // Each use asked for, with how many tones had been scheduled before it.
  struct UseChange {
    ToneUse use;
    std::size_t tonesBefore;
    friend bool operator==(const UseChange&, const UseChange&) = default;
  };
  const std::vector<UseChange>& uses() const { return uses_; }
  void clear() { log_.clear(); }

 private:
  Nanos lead_;
  std::vector<ScheduledTone> log_;
  std::vector<UseChange> uses_;
};

}  // namespace tunedeck
