/*
 * Checks the speaker words and the choice between option and environment with tables of cases, one
 * row per input. Error messages are compared in full, so a change to the wording or to the name
 * table's words or order shows up here. Each failure prints the input of its row.
 */
#include "sound/render/speaker_voice.h"

#include <gtest/gtest.h>

namespace tunedeck {
namespace {

struct WordCase {
  const char* word;
  std::optional<SpeakerVoice> voice;
};

TEST(SpeakerVoice, ParsesItsThreeNamesAndNothingElse) {
  const WordCase cases[] = {
      {"clean", SpeakerVoice::Clean}, {"pc", SpeakerVoice::Pc}, {"pc-raw", SpeakerVoice::PcRaw},
      {"PC", std::nullopt},           {"", std::nullopt},       {"pcraw", std::nullopt},
      {"pc ", std::nullopt},          {"pc_raw", std::nullopt}, {"clean,pc", std::nullopt},
  };
  for (const WordCase& c : cases) EXPECT_EQ(parseSpeakerVoice(c.word), c.voice) << "'" << c.word << "'";
  // The round trip also catches a voice missing from the name table: its name would be empty,
  // which parses to no voice.
  for (const SpeakerVoice voice : {SpeakerVoice::Clean, SpeakerVoice::Pc, SpeakerVoice::PcRaw}) {
    EXPECT_EQ(parseSpeakerVoice(speakerVoiceName(voice)), voice);
  }
}

struct ChoiceCase {
  // Absent and empty differ here: nullopt leaves the choice to the environment, while "" is
  // refused as an unknown word.
  std::optional<std::string_view> option;
  const char* environment;
  SpeakerVoice voice;
  const char* error;
};

// The option wins over the environment; an empty variable is no choice.
TEST(SpeakerVoice, ChoosesFromTheOptionThenTheEnvironment) {
  // Two rows pin the precedence: "clean" hides the bad variable "loud", and the misspelt "Pc" is
  // an error although the variable holds a valid "pc".
  const ChoiceCase cases[] = {
      {std::nullopt, nullptr, SpeakerVoice::Clean, ""},
      {std::nullopt, "", SpeakerVoice::Clean, ""},
      {std::nullopt, "pc", SpeakerVoice::Pc, ""},
      {"pc-raw", "pc", SpeakerVoice::PcRaw, ""},
      {"clean", "loud", SpeakerVoice::Clean, ""},
      {std::nullopt, "loud", SpeakerVoice::Clean,
       "unknown speaker 'loud' in TUNEDECK_SPEAKER: use clean, pc or pc-raw"},
      {"Pc", "pc", SpeakerVoice::Clean, "unknown speaker 'Pc' in --speaker: use clean, pc or pc-raw"},
      {"", nullptr, SpeakerVoice::Clean, "unknown speaker '' in --speaker: use clean, pc or pc-raw"},
  };
  for (const ChoiceCase& c : cases) {
    const SpeakerChoice choice = chooseSpeakerVoice(c.option, c.environment);
    EXPECT_EQ(choice.error, c.error) << c.option.value_or("(none)") << " / "
                                     << (c.environment ? c.environment : "(unset)");
    if (choice.error.empty()) {
      EXPECT_EQ(choice.voice, c.voice);
    }
  }
}

}  // namespace
}  // namespace tunedeck
