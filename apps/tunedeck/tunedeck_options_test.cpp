// tunedeck's command line: which display and speaker it asks for, and the
// lines it refuses.
#include "apps/tunedeck/tunedeck_options.h"

#include "apps/display_options.h"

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

TEST(TunedeckOptions, AskForASteadyScreenAndTheWindowsScale) {
  const struct {
    std::vector<const char*> arguments;
    std::optional<Blinking> blinking;
    WindowScale scale;
  } cases[] = {
      {{}, std::nullopt, WindowScale::Smooth},
      {{"--no-blink"}, Blinking::Off, WindowScale::Smooth},
      {{"--window", "--scale=whole"}, std::nullopt, WindowScale::Whole},
      {{"--scale", "whole", "--scale=smooth", "--no-blink"}, Blinking::Off, WindowScale::Smooth},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->blinking, c.blinking) << c.arguments.size();
    EXPECT_EQ(options->scale, c.scale) << c.arguments.size();
  }
}

// The option wins over TUNEDECK_BLINK; a value that means nothing is said.
TEST(ChooseBlinking, TakesTheOptionThenTheEnvironment) {
  const struct {
    std::optional<Blinking> option;
    const char* environment;
    Blinking blinking;
    const char* error;
  } cases[] = {
      {std::nullopt, nullptr, Blinking::On, ""},
      {std::nullopt, "", Blinking::On, ""},
      {std::nullopt, "on", Blinking::On, ""},
      {std::nullopt, "off", Blinking::Off, ""},
      {Blinking::Off, "on", Blinking::Off, ""},
      {Blinking::Off, "slow", Blinking::Off, ""},
      {std::nullopt, "OFF", Blinking::On, "TUNEDECK_BLINK must be \"on\" or \"off\", not \"OFF\""},
      {std::nullopt, "0", Blinking::On, "TUNEDECK_BLINK must be \"on\" or \"off\", not \"0\""},
  };
  for (const auto& c : cases) {
    const BlinkingChoice choice = chooseBlinking(c.option, c.environment);
    EXPECT_EQ(choice.blinking, c.blinking) << (c.environment ? c.environment : "(unset)");
    EXPECT_EQ(choice.error, c.error);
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

TEST(TunedeckOptions, NameTheStartingActivity) {
  const struct {
    std::vector<const char*> arguments;
    std::optional<StartActivity> activity;
  } cases[] = {
      {{}, std::nullopt},
      {{"--start=audition"}, StartActivity::Audition},
      {{"--start", "record", "--window"}, StartActivity::Record},
      {{"--start=playback"}, StartActivity::Playback},
      {{"--start=record", "--start=editor"}, StartActivity::Editor},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->startActivity, c.activity) << c.arguments.size();
    EXPECT_EQ(options->startingSong, std::nullopt);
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
      {{"--midi"}, "option '--midi' needs a value (PORT)"},
      {{"--midi="}, "--midi needs \"none\" or a part of a MIDI source's name"},
      {{"--scale=half"}, "unknown scale 'half': use smooth or whole"},
      {{"--no-blink=yes"}, "option '--no-blink' takes no value"},
      {{"--edit", "a", "--play", "b"}, "--edit and --play exclude each other"},
      {{"--play"}, "option '--play' needs a value (SONG)"},
      {{"--start=Editor"}, "unknown activity 'Editor' in --start: use audition, record, playback or editor"},
      {{"--start="}, "unknown activity '' in --start: use audition, record, playback or editor"},
      {{"--start=record", "--play=tune"}, "--start and --edit or --play exclude each other"},
      {{"--edit=tune", "--start=editor"}, "--start and --edit or --play exclude each other"},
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
  for (const char* option : {"--window", "--terminal", "--speaker=VOICE", "--no-blink", "--scale=HOW", "--midi=PORT",
                             "--edit=SONG", "--play=SONG", "--start=ACTIVITY", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace tunedeck
