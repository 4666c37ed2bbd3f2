// The audio selector: SDL2 sound when a device opens, silence otherwise.

#include <string>

#include "sound/audio_platform.h"
#include "sound/sdl_audio_output.h"
#include "sound/silent_audio_output.h"

namespace tunedeck {
namespace {

std::string& noticeSlot() {
  static std::string notice;
  return notice;
}

}  // namespace

std::unique_ptr<AudioOutput> openAudioOutput() {
  SdlAudioOpening opening = openSdlAudioOutput();
  noticeSlot() = silentAudioNotice(opening.failure);
  if (opening.output) return std::move(opening.output);
  return std::make_unique<SilentAudioOutput>();
}

std::string silentAudioNotice(std::string_view failure) {
  if (failure.empty()) return {};
  return "No sound (" + std::string(failure) + "): playing silently.";
}

std::string audioOutputNotice() { return noticeSlot(); }

}  // namespace tunedeck
