/*
 * Maps speaker words to voices and back by walking one name table, which also supplies the list of
 * valid words in the error text, so a new table entry reaches all three.
 */
#include "sound/render/speaker_voice.h"

#include <iterator>

namespace tunedeck {
namespace {

std::string validNames() {
  constexpr std::size_t kCount = std::size(kSpeakerVoiceNames);
  std::string names;
  for (std::size_t i = 0; i < kCount; ++i) {
    // With three names, i = 1 adds ", " and i = 2, the last, adds " or ": "clean, pc or pc-raw".
    if (i > 0) names += i + 1 == kCount ? " or " : ", ";
    names += kSpeakerVoiceNames[i].name;
  }
  return names;
}

SpeakerChoice refused(std::string_view word, std::string_view from) {
  return {SpeakerVoice::Clean,
          "unknown speaker '" + std::string(word) + "' in " + std::string(from) + ": use " + validNames()};
}

}  // namespace

std::optional<SpeakerVoice> parseSpeakerVoice(std::string_view word) {
  for (const SpeakerVoiceName& entry : kSpeakerVoiceNames) {
    if (entry.name == word) return entry.voice;
  }
  return std::nullopt;
}

std::string_view speakerVoiceName(SpeakerVoice voice) {
  for (const SpeakerVoiceName& entry : kSpeakerVoiceNames) {
    if (entry.voice == voice) return entry.name;
  }
  return {};
}

SpeakerChoice chooseSpeakerVoice(std::optional<std::string_view> option, const char* environment) {
  if (option) {
    // A given option settles the choice here, even an empty or unknown one, so a bad word never
    // falls through to the environment.
    const std::optional<SpeakerVoice> voice = parseSpeakerVoice(*option);
    return voice ? SpeakerChoice{*voice, {}} : refused(*option, "--speaker");
  }
  // The null test must come first, since the next one reads the character.
  if (environment == nullptr || *environment == '\0') return {};
  const std::optional<SpeakerVoice> voice = parseSpeakerVoice(environment);
  return voice ? SpeakerChoice{*voice, {}} : refused(environment, "TUNEDECK_SPEAKER");
}

}  // namespace tunedeck
