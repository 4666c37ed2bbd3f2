#pragma once
// Which loudspeaker the tones sound like: the clean square at the exact
// frequency asked for (the default), the PC's own voice with the timer's
// pitch steps and the cone of its speaker, or the steps without the cone.
// The live sound and an export take the same setting; the programs choose it
// from --speaker or TUNEDECK_SPEAKER.

#include <optional>
#include <string>
#include <string_view>

namespace tunedeck {

enum class SpeakerVoice { Clean, Pc, PcRaw };

// The words a user writes for each voice, as the options and the
// environment take them.
struct SpeakerVoiceName {
  SpeakerVoice voice;
  std::string_view name;
};
inline constexpr SpeakerVoiceName kSpeakerVoiceNames[] = {
    {SpeakerVoice::Clean, "clean"},
    {SpeakerVoice::Pc, "pc"},
    {SpeakerVoice::PcRaw, "pc-raw"},
};

// The voice a word names, exactly as written (lower case); none for any other word.
std::optional<SpeakerVoice> parseSpeakerVoice(std::string_view word);

std::string_view speakerVoiceName(SpeakerVoice voice);

// The voice chosen, or why none can be: a one-line message naming the valid values.
struct SpeakerChoice {
  SpeakerVoice voice = SpeakerVoice::Clean;
  std::string error;
};

// `option` is the value given to --speaker and `environment` that of
// TUNEDECK_SPEAKER, each absent when not given; the option wins. An empty
// TUNEDECK_SPEAKER counts as not given, as an empty variable usually does.
SpeakerChoice chooseSpeakerVoice(std::optional<std::string_view> option, const char* environment);

}  // namespace tunedeck
