// tunedeck's command line: which display and speaker it asks for, and the
// lines it refuses.
#include "apps/tunedeck/tunedeck_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunedeck {
namespace {

std::variant<TunedeckOptions, UsageError> parse(std::vector<const char*> arguments) {
  return parseTunedeckCommandLine(std::span<const char* const>(arguments));
}

TEST(TunedeckOptions, AskForTheDisplay) {
  const struct {
    std::vector<const char*> arguments;
    DisplayRequest display;
  } cases[] = {
      {{}, DisplayRequest::Automatic},
      {{"--window"}, DisplayRequest::Window},
      {{"--terminal"}, DisplayRequest::Terminal},
      {{"--window", "--window"}, DisplayRequest::Window},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.size();
    EXPECT_EQ(options->display, c.display);
    EXPECT_EQ(options->action, CommandAction::Run);
  }
}

TEST(TunedeckOptions, AskForTheSpeaker) {
  const struct {
    std::vector<const char*> arguments;
    std::optional<SpeakerVoice> speaker;
  } cases[] = {
      {{}, std::nullopt},
      {{"--speaker", "pc"}, SpeakerVoice::Pc},
      {{"--speaker=pc-raw", "--window"}, SpeakerVoice::PcRaw},
      {{"--speaker=pc", "--speaker=clean"}, SpeakerVoice::Clean},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.size();
    EXPECT_EQ(options->speaker, c.speaker);
  }
}

TEST(TunedeckOptions, ChooseTheMidiSources) {
  const struct {
    std::vector<const char*> arguments;
    MidiChoice midi;
  } cases[] = {
      {{}, {MidiChoice::Sources::Every, ""}},
      {{"--midi=none"}, {MidiChoice::Sources::None, ""}},
      {{"--midi", "Keystation"}, {MidiChoice::Sources::Named, "Keystation"}},
      {{"--midi=none", "--midi=sender:out"}, {MidiChoice::Sources::Named, "sender:out"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.size();
    EXPECT_EQ(options->midi, c.midi) << c.arguments.size();
  }
}

TEST(TunedeckOptions, UsageErrors) {
  const struct {
    std::vector<const char*> arguments;
    const char* message;
  } cases[] = {
      {{"--window", "--terminal"}, "--window and --terminal exclude each other"},
      {{"--terminal", "--window"}, "--window and --terminal exclude each other"},
      {{"--windows"}, "unknown option '--windows'"},
      {{"song.sng"}, "unexpected argument 'song.sng'"},
      {{"--speaker", "loud"}, "unknown speaker 'loud' in --speaker: use clean, pc or pc-raw"},
      {{"--speaker"}, "option '--speaker' needs a value (VOICE)"},
      {{"--midi"}, "option '--midi' needs a value (PORT)"},
      {{"--midi="}, "--midi needs \"none\" or a part of a MIDI source's name"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const UsageError* error = std::get_if<UsageError>(&parsed);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(TunedeckOptions, HelpNamesTheDisplays) {
  const std::string help = tunedeckHelpText();
  for (const char* option : {"--window", "--terminal", "--speaker=VOICE", "--midi=PORT", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace tunedeck
