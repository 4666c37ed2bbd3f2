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

// The program reads no operands: they are ignored, the options before them taken.
TEST(TunedeckOptions, OperandsAreIgnored) {
  const struct {
    std::vector<const char*> arguments;
    DisplayRequest display;
  } cases[] = {
      {{"song.sng"}, DisplayRequest::Automatic},
      {{"--terminal", "one", "two"}, DisplayRequest::Terminal},
      {{"--", "--window"}, DisplayRequest::Automatic},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.back();
    EXPECT_EQ(options->display, c.display) << c.arguments.back();
    EXPECT_EQ(options->action, CommandAction::Run) << c.arguments.back();
  }
}

TEST(TunedeckOptions, NameTheStartingSong) {
  using Activity = StartingSong::Activity;
  const struct {
    std::vector<const char*> arguments;
    std::optional<StartingSong> song;
  } cases[] = {
      {{}, std::nullopt},
      {{"song"}, std::nullopt},
      {{"--edit", "tune"}, StartingSong{Activity::Editor, "tune"}},
      {{"--edit=TUNE.SNG"}, StartingSong{Activity::Editor, "TUNE"}},
      {{"--play", "odejoy.sng", "--window"}, StartingSong{Activity::Playback, "odejoy"}},
      {{"--play", ".sng"}, StartingSong{Activity::Playback, ""}},
      {{"--play", "a.sng.sng"}, StartingSong{Activity::Playback, "a.sng"}},
      {{"--edit", "one", "--edit", "two"}, StartingSong{Activity::Editor, "two"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.size();
    EXPECT_EQ(options->startingSong, c.song) << (c.arguments.empty() ? "" : c.arguments.back());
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
      {{"--speaker", "loud"}, "unknown speaker 'loud' in --speaker: use clean, pc or pc-raw"},
      {{"--speaker"}, "option '--speaker' needs a value (VOICE)"},
      {{"--edit", "a", "--play", "b"}, "--edit and --play exclude each other"},
      {{"--play"}, "option '--play' needs a value (SONG)"},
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
  for (const char* option : {"--window", "--terminal", "--speaker=VOICE", "--edit=SONG", "--play=SONG", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace tunedeck
