#pragma once
// Real sound through SDL2's audio subsystem: a ToneStream fed to a device
// opened with a small buffer, rendered on SDL's audio thread at the highest
// priority the system grants. The device is closed after a second of
// silence and opened again for the next tone; one that keeps asking for its
// buffers late gets a larger buffer (256, 512, 1024 samples). A song sounds
// through a buffer of kSongBufferSamples, opened at the silence before it.
// The output ends only once what it queued has been heard.

#include <memory>
#include <string>

#include "sound/render/speaker_voice.h"
#include "sound/audio_output.h"
#include "sound/device/sound_log.h"

namespace tunedeck {

// What a sound server keeps for an SDL client: SDL asks PulseAudio for a
// target length of one buffer, so about one buffer is queued beyond the one
// being filled; PipeWire's pulse server asks for two at a time.
//
// A song's buffer: 43 ms at 48 kHz. 21 ms (1024 samples) ran dry now and
// then even on a quiet machine; a song's next tones are known, so only a
// stop by a key is heard that much later.
inline constexpr int kSongBufferSamples = 2048;

struct SdlAudioRequest {
  int sampleRate = 48000;
  // Small enough to play as an instrument; SDL's default is about 85 ms.
  int bufferSamples = 256;
  SpeakerVoice voice = SpeakerVoice::Clean;
  // What the first tones are for: the first device opens with its buffer.
  ToneUse use = ToneUse::Live;
};

struct SdlAudioOpening {
  std::unique_ptr<AudioOutput> output;  // none when there is no sound
  std::string failure;                  // why not, in SDL's words; "" when silence was asked for
  // What the output tells of its sound as it plays (a device lost, its buffer grown).
  std::shared_ptr<const SoundNotices> notices;
};

// Opens the default sound device, without SDL's signal handlers. SDL's
// dummy driver (SDL_AUDIODRIVER=dummy) is taken as a wish for silence: it
// keeps no time, so it is closed again and no output is returned.
SdlAudioOpening openSdlAudioOutput(const SdlAudioRequest& request = {});

}  // namespace tunedeck
