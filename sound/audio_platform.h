#pragma once
// Chooses the programs' sound output, falling back to silence where no sound
// device opens.

#include <memory>
#include <string>
#include <string_view>

#include "sound/speaker_voice.h"
#include "tones/audio_output.h"

namespace tunedeck {

struct AudioOpening {
  std::unique_ptr<AudioOutput> output;  // never null
  // Why it plays silently, as one short line, or "" when it sounds or
  // silence was asked for (SDL_AUDIODRIVER=dummy).
  std::string notice;
};

// SDL2 audio in the voice given when a device opens, else silence on the
// same schedule. Prints nothing: a full-screen program may show the notice later.
AudioOpening openAudioOutput(SpeakerVoice voice = SpeakerVoice::Clean);

// What changed in the sound since it opened, as one short line (its buffer
// grown after the device asked for buffers late, the device lost), or "".
std::string audioAdjustmentNotice();

// The notice for an opening that failed for the reason given ("" for none).
std::string silentAudioNotice(std::string_view failure);

}  // namespace tunedeck
