#pragma once
// The AudioOutput for a machine without sound: the tones are paced by the
// console's clock as ever, handed over as early as a sound device wants
// them, so everything runs on the same schedule, silently.

#include "sound/audio_output.h"

namespace tunedeck {

class SilentAudioOutput : public AudioOutput {
 public:
  Nanos lead() const override { return kToneLead; }
  void schedule(const ScheduledTone&) override {}
  void stopAt(Nanos) override {}
  void useFor(ToneUse) override {}
};

}  // namespace tunedeck
