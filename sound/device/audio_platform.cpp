// The audio selector: the pulse protocol's stream, SDL2 sound where no such
// server is there or SDL's driver is asked for, silence where none opens.

#include <cstdlib>
#include <string>

#include "sound/device/audio_platform.h"
#include "sound/device/audio_library_noise.h"
#include "sound/device/pulse_audio_output.h"
#include "sound/device/sdl_audio_output.h"
#include "sound/device/silent_audio_output.h"
#include "sound/device/sound_log.h"

namespace tunedeck {

namespace {

// SDL_AUDIODRIVER names the SDL driver a user asks for; without it the
// pulse protocol comes first, SDL's drivers where no such server is there.
bool sdlDriverAskedFor() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver != nullptr && *driver != '\0';
}

}  // namespace

AudioOpening openAudioOutput(SpeakerVoice voice, ToneUse use) {
  if (!sdlDriverAskedFor()) {
    silenceAudioLibraries();
    PulseAudioOpening pulse = openPulseAudioOutput({.voice = voice});
    if (pulse.output) return {std::move(pulse.output), {}, std::move(pulse.notices)};
    if (!pulse.failure.empty()) {
      return {std::make_unique<SilentAudioOutput>(), silentAudioNotice(pulse.failure), nullptr};
    }
  }
  SdlAudioOpening opening = openSdlAudioOutput({.voice = voice, .use = use});
  std::string notice = silentAudioNotice(opening.failure);
  if (opening.output) return {std::move(opening.output), std::move(notice), std::move(opening.notices)};
  return {std::make_unique<SilentAudioOutput>(), std::move(notice), nullptr};
}

std::string silentAudioNotice(std::string_view failure) {
  if (failure.empty()) return {};
  return noSoundNotice(failure);
}

std::vector<std::string> soundNoticesAtEnd(const std::string& openingNotice, const SoundNotices* changes) {
  std::vector<std::string> lines;
  if (!openingNotice.empty()) lines.push_back(openingNotice);
  if (changes == nullptr) return lines;
  if (std::string changed = changes->last(); !changed.empty() && changed != openingNotice) {
    lines.push_back(std::move(changed));
  }
  return lines;
}

const std::string& AudioOutputOpenedLater::open() {
  if (!output_) {
    AudioOpening opening = openAudioOutput(voice_, use_);
    output_ = std::move(opening.output);
    notice_ = std::move(opening.notice);
    changes_ = std::move(opening.changes);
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

void AudioOutputOpenedLater::useFor(ToneUse use) {
  use_ = use;
  if (output_) output_->useFor(use);
}

}  // namespace tunedeck
