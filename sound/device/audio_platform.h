#pragma once
// Chooses the programs' sound output, falling back to silence where no sound
// device opens.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sound/render/speaker_voice.h"
#include "sound/audio_output.h"
#include "sound/device/sound_log.h"

namespace tunedeck {

struct AudioOpening {
  std::unique_ptr<AudioOutput> output;  // never null
  // Why it plays silently, as one short line, or "" when it sounds or
  // silence was asked for (SDL_AUDIODRIVER=dummy).
  std::string notice;
  // What the output tells of its sound later, up to its closing; none for silence.
  std::shared_ptr<const SoundNotices> changes;
};

// The pulse protocol's deep stream, or where no such server is there (or
// SDL_AUDIODRIVER names a driver) SDL2 audio, in the voice given, for the
// use given first; else silence on the same schedule. Prints nothing: a
// full-screen program may show the notice later.
AudioOpening openAudioOutput(SpeakerVoice voice = SpeakerVoice::Clean, ToneUse use = ToneUse::Live);

// The notice for an opening that failed for the reason given ("" for none).
std::string silentAudioNotice(std::string_view failure);

// The lines a program shows about its sound when it ends: the opening's
// notice, then the last change its output told (`changes`, may be null),
// each once; none when nothing was amiss.
std::vector<std::string> soundNoticesAtEnd(const std::string& openingNotice, const SoundNotices* changes);

// Silent, on the same schedule, until open() puts the sound device in: for
// a program that opens the device only once it has something to play.
class AudioOutputOpenedLater : public AudioOutput {
 public:
  explicit AudioOutputOpenedLater(SpeakerVoice voice) : voice_(voice) {}
  // Opens the output as openAudioOutput does, the first time; its notice.
  const std::string& open();
  // Closes the output opened (the device closes without being waited for
  // beyond its bound); silent again from here on.
  void close() { output_.reset(); }
  const std::string& notice() const { return notice_; }
  // What the output opened told of its sound, kept after close(); null before open().
  const SoundNotices* changes() const { return changes_.get(); }
  Nanos lead() const override { return output_ ? output_->lead() : kToneLead; }
  void schedule(const ScheduledTone& tone) override;
  void stopAt(Nanos time) override;
  // Kept for the output opened later, and handed to it at its opening.
  void useFor(ToneUse use) override;

 private:
  SpeakerVoice voice_;
  ToneUse use_ = ToneUse::Live;
  std::unique_ptr<AudioOutput> output_;
  std::string notice_;
  std::shared_ptr<const SoundNotices> changes_;
};

}  // namespace tunedeck
