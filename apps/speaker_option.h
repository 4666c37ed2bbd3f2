#pragma once
// The --speaker option of the programs that sound: one row for their option
// tables, and the choice between it and TUNEDECK_SPEAKER, which the option
// overrides. The programs answer a refusal before they take the screen.

#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/command_line.h"
#include "sound/render/speaker_voice.h"

namespace tunedeck {

// Options needs a member `std::optional<SpeakerVoice> speaker`; a word that
// names no voice is a usage error.
template <typename Options>
constexpr OptionRow<Options> kSpeakerRow{{0, "speaker", "VOICE", "clean (default), pc or pc-raw: the speaker's sound"},
                                         [](Options& o, std::string_view value) {
                                           SpeakerChoice choice = chooseSpeakerVoice(value, nullptr);
                                           if (choice.error.empty()) o.speaker = choice.voice;
                                           return choice.error;
                                         }};

// The voice of the option, else the one TUNEDECK_SPEAKER names.
inline SpeakerChoice chosenSpeakerVoice(std::optional<SpeakerVoice> option) {
  if (option) return {*option, {}};
  return chooseSpeakerVoice(std::nullopt, std::getenv("TUNEDECK_SPEAKER"));
}

}  // namespace tunedeck
