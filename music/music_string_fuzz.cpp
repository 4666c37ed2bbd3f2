// Plays arbitrary music strings on virtual time: none may crash, and every
// entry the ToneGenerator hands on must be a valid, gapless piece of the timeline.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/testing/test_backend.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunedeck;
  TestBackend backend;
  Console console(backend);
  RecordingAudioOutput audio;
  ToneGenerator tones(console, audio);
  // Two plays, so the state left by the first string shapes the second.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tones.playMusic(text);
  tones.playMusic(text);
  const ScheduledTone* previous = nullptr;
  for (const ScheduledTone& tone : audio.tones()) {
    const bool frequencyValid = tone.frequency == 0 || (tone.frequency >= 37 && tone.frequency <= 32767);
    if (!frequencyValid || tone.end <= tone.start) std::abort();
    if (previous && tone.start != previous->end) std::abort();
    previous = &tone;
  }
  return 0;
}
