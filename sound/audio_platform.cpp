// The audio selector: SDL2 sound when a device opens, silence otherwise.

#include <string>

#include "sound/audio_platform.h"
#include "sound/sdl_audio_output.h"
#include "sound/silent_audio_output.h"

namespace tunedeck {

// The notice is worked out from the failure alone, before the output is looked at. An empty
// failure gives an empty notice, so silence that was asked for passes without a word.
AudioOpening openAudioOutput(SpeakerVoice voice) {
  SdlAudioOpening opening = openSdlAudioOutput({.voice = voice});
  std::string notice = silentAudioNotice(opening.failure);
  if (opening.output) return {std::move(opening.output), std::move(notice)};
  // Callers can play on the result without a null check.
  return {std::make_unique<SilentAudioOutput>(), std::move(notice)};
}

std::string audioAdjustmentNotice() { return sdlAudioAdjustmentNotice(); }

std::string silentAudioNotice(std::string_view failure) {
  if (failure.empty()) return {};
  return "No sound (" + std::string(failure) + "): playing silently.";
}

}  // namespace tunedeck
