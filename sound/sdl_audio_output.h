#pragma once
// Real sound through SDL2's audio subsystem: a ToneStream fed to a device
// opened with a small buffer, rendered on SDL's audio thread.

#include <memory>
#include <string>

#include "tones/audio_output.h"

namespace tunedeck {

struct SdlAudioRequest {
  int sampleRate = 48000;
  // Small enough to play as an instrument; SDL's default is about 85 ms.
  int bufferSamples = 256;
};

struct SdlAudioOpening {
  std::unique_ptr<AudioOutput> output;  // none when there is no sound
  std::string failure;                  // why not, in SDL's words; "" when silence was asked for
};

// Opens the default sound device, without SDL's signal handlers. SDL's
// dummy driver (SDL_AUDIODRIVER=dummy) is taken as a wish for silence: it
// keeps no time, so it is closed again and no output is returned.
SdlAudioOpening openSdlAudioOutput(const SdlAudioRequest& request = {});

}  // namespace tunedeck
