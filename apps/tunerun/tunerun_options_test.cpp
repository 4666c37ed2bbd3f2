/*
 * Checks the command line from raw arguments to the parsed options or the exact error message.
 * Most tests run a table of cases through parse and then look at which alternative of the variant
 * came back. Valid lines are compared field by field, while refused lines must match their message
 * to the letter, so rewording a message means changing its row here too. The last test reads the
 * help text instead.
 */
#include "apps/tunerun/tunerun_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunedeck {
namespace {

// The arguments start after the program's name. The vector is taken by value, so the span stays
// valid for the whole call even when a test passes a braced list.
std::variant<TunerunOptions, UsageError> parse(std::vector<const char*> arguments) {
  return parseTunerunCommandLine(std::span<const char* const>(arguments));
}

// Covers where the options end and how the format is chosen. The first operand ends the options,
// so in "song.sng -o x.wav" the -o is part of the song's name and no output is set. A name that
// begins with a dash needs "--" before it, but a lone "-" does not.
TEST(TunerunOptions, ValidLines) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    CommandAction action;
    std::string tail;
    std::optional<std::string> output;
    ExportFormat format;
    int rate;
  };
  // clang-format off
  const Case cases[] = {
      {"the tail as before", {"my", "song.sng"}, CommandAction::Run, "my song.sng", std::nullopt, ExportFormat::Wav, 48000},
      {"blanks in arguments stay", {"  x "}, CommandAction::Run, "  x ", std::nullopt, ExportFormat::Wav, 48000},
      {"no tail", {}, CommandAction::Run, "", std::nullopt, ExportFormat::Wav, 48000},
      {"a name after --", {"--", "-odd.sng"}, CommandAction::Run, "-odd.sng", std::nullopt, ExportFormat::Wav, 48000},
      {"standard input", {"-"}, CommandAction::Run, "-", std::nullopt, ExportFormat::Wav, 48000},
      {"options after the name are the tail", {"song.sng", "-o", "x.wav"}, CommandAction::Run, "song.sng -o x.wav",
       std::nullopt, ExportFormat::Wav, 48000},
      {"wav from the extension", {"-o", "out.wav", "s.sng"}, CommandAction::Run, "s.sng", "out.wav", ExportFormat::Wav, 48000},
      {"extension in any case", {"-o", "OUT.WAV", "s.sng"}, CommandAction::Run, "s.sng", "OUT.WAV", ExportFormat::Wav, 48000},
      {"mid from the extension", {"--output=out.mid", "s.sng"}, CommandAction::Run, "s.sng", "out.mid", ExportFormat::Midi, 48000},
      {"midi extension", {"-oout.midi", "s.sng"}, CommandAction::Run, "s.sng", "out.midi", ExportFormat::Midi, 48000},
      {"format given for standard output", {"-o", "-", "--format", "mid", "s.sng"}, CommandAction::Run, "s.sng", "-",
       ExportFormat::Midi, 48000},
      {"format beats the extension", {"--format=wav", "-o", "x.mid", "s.sng"}, CommandAction::Run, "s.sng", "x.mid",
       ExportFormat::Wav, 48000},
      {"rate", {"--rate", "44100", "-o", "x.wav", "s.sng"}, CommandAction::Run, "s.sng", "x.wav", ExportFormat::Wav, 44100},
      {"help whatever follows", {"--help", "--rate", "5"}, CommandAction::ShowHelp, "", std::nullopt, ExportFormat::Wav, 48000},
      {"short help", {"-h"}, CommandAction::ShowHelp, "", std::nullopt, ExportFormat::Wav, 48000},
      {"version", {"--version"}, CommandAction::ShowVersion, "", std::nullopt, ExportFormat::Wav, 48000},
      {"a song from the extension", {"-o", "Tune.SNG", "t.mid"}, CommandAction::Run, "t.mid", "Tune.SNG", ExportFormat::Song, 48000},
      {"a song by its format", {"--format=sng", "-o", "-", "t.mid"}, CommandAction::Run, "t.mid", "-", ExportFormat::Song, 48000},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Adds the row's name to any failure below, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.arguments);
    const TunerunOptions* options = std::get_if<TunerunOptions>(&parsed);
    // The message is read only when the check fails; on a parsed line std::get<UsageError> would
    // throw.
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->action, c.action);
    EXPECT_EQ(options->tail, c.tail);
    EXPECT_EQ(options->output, c.output);
    // Without an output the parser returns before it settles format and rate, so those columns are
    // only fillers in such rows.
    if (c.output) {
      EXPECT_EQ(options->format, c.format);
      EXPECT_EQ(options->rate, c.rate);
    }
  }
}

// Covers errors in a single value and errors that show only once the whole line is known. Rates
// 7999 and 384001 lie one step outside the limits, as do channels 0 and 17. A bad track is refused
// even though no output is named, because a value is checked as it is taken, whereas --format wav
// without --output fails only in the final check.
TEST(TunerunOptions, UsageErrors) {
  struct Case {
    std::vector<const char*> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--play", "s.sng"}, "unknown option '--play'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-o"}, "option '-o' needs a value (FILE)"},
      {{"--output="}, "option '--output' needs a file name"},
      {{"-o", "x.wav"}, "no song file named"},
      {{"-o", "x.wav", "  "}, "no song file named"},
      {{"-o", "x.ogg", "s.sng"}, "cannot tell the format of 'x.ogg': add --format wav, --format mid or --format sng"},
      {{"-o", "-", "s.sng"}, "cannot tell the format of '-': add --format wav, --format mid or --format sng"},
      {{"-o", "dir.wav/x", "s.sng"},
       "cannot tell the format of 'dir.wav/x': add --format wav, --format mid or --format sng"},
      {{"--format", "ogg", "-o", "x", "s.sng"}, "unknown format 'ogg' (wav, mid or sng)"},
      {{"--format", "wav", "s.sng"}, "--format and --rate need --output"},
      {{"--rate", "44100", "s.sng"}, "--format and --rate need --output"},
      {{"--rate", "44100", "-o", "x.mid", "s.sng"}, "--rate is for WAV output only"},
      {{"--rate", "7999", "-o", "x.wav", "s.sng"},
       "the rate '7999' is not a whole number of hertz from 8000 to 384000"},
      {{"--rate", "384001", "-o", "x.wav", "s.sng"},
       "the rate '384001' is not a whole number of hertz from 8000 to 384000"},
      {{"--rate", "48k", "-o", "x.wav", "s.sng"}, "the rate '48k' is not a whole number of hertz from 8000 to 384000"},
      {{"--rate", "", "-o", "x.wav", "s.sng"}, "the rate '' is not a whole number of hertz from 8000 to 384000"},
      {{"--window", "-o", "x.wav", "s.sng"}, "--window plays the song, --output renders it: give one"},
      {{"--rate", "44100", "-o", "x.sng", "t.mid"}, "--rate is for WAV output only"},
      {{"--track", "0", "t.mid"}, "the track '0' is not a whole number from 1 to 65535"},
      {{"--track=x", "t.mid"}, "the track 'x' is not a whole number from 1 to 65535"},
      {{"--channel", "17", "t.mid"}, "the channel '17' is not a whole number from 1 to 16"},
      {{"--channel", "0", "t.mid"}, "the channel '0' is not a whole number from 1 to 16"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.arguments);
    const UsageError* error = std::get_if<UsageError>(&parsed);
    // Stops the test here if the line was accepted, as the next check reads through the pointer;
    // the expected message tells which row it was.
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

// The two filters are independent: either may be given alone, and one left out stays unset rather
// than becoming 1. They are accepted with and without --output, so they apply to playing as well
// as to making a song file. Channels 1 and 16 are the ends of the allowed range.
TEST(TunerunOptions, TrackAndChannelOfAMidiFile) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> track;
    std::optional<int> channel;
  };
  const Case cases[] = {
      {{"t.mid"}, std::nullopt, std::nullopt},
      {{"--track", "2", "t.mid"}, 2, std::nullopt},
      {{"--channel=16", "-o", "x.sng", "t.mid"}, std::nullopt, 16},
      {{"--track=1", "--channel", "1", "t.mid"}, 1, 1},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.arguments);
    const TunerunOptions* options = std::get_if<TunerunOptions>(&parsed);
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->track, c.track);
    EXPECT_EQ(options->channel, c.channel);
    EXPECT_EQ(options->tail, "t.mid");
  }
}

// Without --speaker the voice stays unset, which differs from an explicit clean: the program can
// then still fill in the choice from the environment. When the option is repeated, the last one
// counts. Unlike format names, voices must be in lower case, so "PC" is refused.
TEST(TunerunOptions, SpeakerVoice) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<SpeakerVoice> voice;
    // Empty marks a row that must parse; otherwise the voice column is not looked at.
    std::string error;
  };
  const Case cases[] = {
      {{"s.sng"}, std::nullopt, ""},
      {{"--speaker", "pc", "s.sng"}, SpeakerVoice::Pc, ""},
      {{"--speaker=pc-raw", "s.sng"}, SpeakerVoice::PcRaw, ""},
      {{"--speaker=clean", "-o", "x.wav", "s.sng"}, SpeakerVoice::Clean, ""},
      {{"--speaker", "pc", "--speaker", "clean", "s.sng"}, SpeakerVoice::Clean, ""},
      {{"--speaker", "loud", "s.sng"}, std::nullopt, "unknown speaker 'loud' in --speaker: use clean, pc or pc-raw"},
      {{"--speaker=PC", "s.sng"}, std::nullopt, "unknown speaker 'PC' in --speaker: use clean, pc or pc-raw"},
      {{"--speaker"}, std::nullopt, "option '--speaker' needs a value (VOICE)"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.arguments);
    if (c.error.empty()) {
      const TunerunOptions* options = std::get_if<TunerunOptions>(&parsed);
      ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
      EXPECT_EQ(options->speaker, c.voice);
    } else {
      const UsageError* error = std::get_if<UsageError>(&parsed);
      ASSERT_NE(error, nullptr) << c.error;
      EXPECT_EQ(error->message, c.error);
    }
  }
}

// The flag counts only before the song's name, with or without "--" in between.
TEST(TunerunOptions, WindowPlaysTheSongInAWindow) {
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--window", "s.sng"}, std::vector<const char*>{"--window", "--", "s.sng"}}) {
    const auto parsed = parse(arguments);
    const TunerunOptions* options = std::get_if<TunerunOptions>(&parsed);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->window);
    EXPECT_EQ(options->tail, "s.sng");
  }
  const auto plain = parse({"s.sng"});
  EXPECT_FALSE(std::get<TunerunOptions>(plain).window);
  // The first operand has already ended the options, so this --window is joined to the tail and
  // the flag keeps its default.
  const auto after = parse({"s.sng", "--window"});
  EXPECT_FALSE(std::get<TunerunOptions>(after).window) << "after the name it is part of the tail";
}

// Blinking left unset is not the same as Off: it leaves the choice to the environment, while
// --no-blink decides it. The scale has a real default, Smooth.
TEST(TunerunOptions, SteadyScreenAndWindowScale) {
  const auto plain = parse({"s.sng"});
  EXPECT_EQ(std::get<TunerunOptions>(plain).blinking, std::nullopt);
  EXPECT_EQ(std::get<TunerunOptions>(plain).scale, WindowScale::Smooth);
  const auto chosen = parse({"--no-blink", "--window", "--scale=whole", "s.sng"});
  ASSERT_TRUE(std::holds_alternative<TunerunOptions>(chosen)) << std::get<UsageError>(chosen).message;
  EXPECT_EQ(std::get<TunerunOptions>(chosen).blinking, Blinking::Off);
  EXPECT_EQ(std::get<TunerunOptions>(chosen).scale, WindowScale::Whole);
  // A wrong scale is refused even without --window. Had the line been accepted, std::get would
  // throw and fail the test.
  EXPECT_EQ(std::get<UsageError>(parse({"--scale", "big", "s.sng"})).message,
            "unknown scale 'big': use smooth or whole");
}

TEST(TunerunOptions, HelpNamesEveryOption) {
  const std::string help = tunerunHelpText();
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // help begins with the usage line.
  EXPECT_EQ(help.rfind("Usage: tunerun [OPTION]... [--] SONG\n", 0), 0u) << help;
  for (const char* option : {"-h, --help", "--version", "-o, --output=FILE", "--format=FORMAT", "--rate=N",
                             "--speaker=VOICE", "--window", "--no-blink", "--scale=HOW", "Exit status"}) {
    // Looked for anywhere in the text, in the form the help prints: the short name if there is
    // one, the long name, then = and the name of the value.
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tunedeck
