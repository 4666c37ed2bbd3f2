// The audio selector: SDL2 sound when a device opens, silence otherwise.

#include <string>

#include "sound/device/audio_platform.h"
#include "sound/device/sdl_audio_output.h"
#include "sound/device/silent_audio_output.h"

namespace tunedeck {

AudioOpening openAudioOutput(SpeakerVoice voice) {
  SdlAudioOpening opening = openSdlAudioOutput({.voice = voice});
  std::string notice = silentAudioNotice(opening.failure);
  if (opening.output) return {std::move(opening.output), std::move(notice)};
  return {std::make_unique<SilentAudioOutput>(), std::move(notice)};
}

std::string audioAdjustmentNotice() { return sdlAudioAdjustmentNotice(); }

std::string silentAudioNotice(std::string_view failure) {
  if (failure.empty()) return {};
  return "No sound (" + std::string(failure) + "): playing silently.";
}

std::vector<std::string> soundNoticesAtEnd(const std::string& openingNotice) {
  std::vector<std::string> lines;
  if (!openingNotice.empty()) lines.push_back(openingNotice);
  // A change worded just like the opening's notice is dropped, so the same line is not shown
  // twice.
  if (std::string changed = audioAdjustmentNotice(); !changed.empty() && changed != openingNotice) {
    lines.push_back(std::move(changed));
  }
  return lines;
}

// Only a missing output is opened, so a second call just returns the stored notice. A device that
// failed leaves the silent output here and is not tried again until close() empties the pointer.
// The notice outlives close() and is replaced by the next opening.
const std::string& AudioOutputOpenedLater::open() {
  if (!output_) {
    AudioOpening opening = openAudioOutput(voice_);
    output_ = std::move(opening.output);
    notice_ = std::move(opening.notice);
  }
  return notice_;
}

// Tones that come before open() or after close() are dropped, not queued for a later device.
void AudioOutputOpenedLater::schedule(const ScheduledTone& tone) {
  if (output_) output_->schedule(tone);
}

void AudioOutputOpenedLater::stopAt(Nanos time) {
  if (output_) output_->stopAt(time);
}

}  // namespace tunedeck
