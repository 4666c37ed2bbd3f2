// tunedeck's command line: which display and speaker it asks for, and the
// lines it refuses.
#include "apps/tunedeck/tunedeck_options.h"

#include "apps/display_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tunedeck {
namespace {

// The list starts with the first real argument, without a program name. The span views the
// vector's pointers, which live until the call returns.
std::variant<TunedeckOptions, UsageError> parse(std::vector<const char*> arguments) {
  return parseTunedeckCommandLine(std::span<const char* const>(arguments));
}

// The first case fixes the default, Automatic, and the last one shows that naming the same display
// twice is no contradiction. The contradiction itself is among the cases of UsageErrors.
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
    // get_if gives a null pointer when the variant holds a UsageError. The assertion below then
    // leaves the test before the pointer is used, and the pointer stays good only while parsed
    // lives.
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.arguments.size();
    EXPECT_EQ(options->display, c.display);
    EXPECT_EQ(options->action, CommandAction::Run);
  }
}

// Covers both spellings, the value as the next argument and after an equals sign. Of two --speaker
// options the later wins, and without any the field stays empty, which is how the environment's
// turn can be told from a choice made here.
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

// Without --midi every source plays, and the name is empty unless a source is named. The last case
// goes from "none" to a name, so the later option must replace both parts of the choice; its colon
// is kept as part of the name.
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

// The two settings differ in their defaults: blinking stays empty when nobody asks, while scale
// starts as Smooth. The last case sets whole and then smooth, to show that the later value wins
// even when it is the default.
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
    // The streamed part runs only when the assertion fails. That matters, since std::get would
    // throw for a variant that holds options.
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->blinking, c.blinking) << c.arguments.size();
    EXPECT_EQ(options->scale, c.scale) << c.arguments.size();
  }
}

// The option wins over TUNEDECK_BLINK; a value that means nothing is said.
TEST(ChooseBlinking, TakesTheOptionThenTheEnvironment) {
  // An option given settles the matter, so "slow" in the environment goes unreported beside
  // Blinking::Off. An empty variable counts as unset. The match is exact: "OFF" and "0" are
  // errors, and blinking then falls back to On.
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
    // A null environment must not be streamed as a C string, hence the stand-by text.
    EXPECT_EQ(choice.blinking, c.blinking) << (c.environment ? c.environment : "(unset)");
    EXPECT_EQ(choice.error, c.error);
  }
}

// The program reads no operands: they are ignored, the options before them taken.
TEST(TunedeckOptions, OperandsAreIgnored) {
  // In the last case "--" ends the options, so the "--window" after it is an operand and the
  // display stays Automatic. The second case has an option in front of two operands, and the
  // option still counts.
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
    // Calling back() needs at least one argument, which each case here has. An empty case would
    // need a guard like the one in NameTheStartingSong.
    ASSERT_NE(options, nullptr) << c.arguments.back();
    EXPECT_EQ(options->display, c.display) << c.arguments.back();
    EXPECT_EQ(options->action, CommandAction::Run) << c.arguments.back();
  }
}

TEST(TunedeckOptions, NameTheStartingSong) {
  using Activity = StartingSong::Activity;
  // A bare "song" is an operand and names no starting song. The extension is matched without
  // regard to case and removed once: "TUNE.SNG" loses four characters and leaves "TUNE",
  // "a.sng.sng" leaves "a.sng", and ".sng" leaves an empty name, which is still a starting song
  // and not nullopt.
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

// A second --start replaces the first, so record followed by editor starts the editor. This
// differs from the displays, where a different second choice is refused.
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
    // --start must leave the song unset, because a song and a start activity may not both be
    // given.
    EXPECT_EQ(options->startingSong, std::nullopt);
  }
}

// Pairs that exclude each other are tried in both orders, since each handler has to notice what
// the other has set. "--midi" and "--midi=" fail differently: the first has no value at all and is
// refused with the placeholder PORT, while the second passes an empty value to the option's own
// handler. "Editor" fails because activity names are matched with their case.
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
    // The whole message is compared, so any change of wording in a handler has to be made here
    // too.
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(TunedeckOptions, HelpNamesTheDisplays) {
  const std::string help = tunedeckHelpText();
  // Options with a value are looked up together with their placeholder, so a renamed placeholder
  // in the option table fails here as a renamed option does.
  for (const char* option :
       {"--window", "--terminal", "--speaker=VOICE", "--no-blink", "--scale=HOW", "--midi=PORT", "--edit=SONG",
        "--play=SONG", "--start=ACTIVITY", "--no-intro", "--keys=HOW", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// What the options ask for that a preferences file can say, in its own words,
// the display as it is finally chosen.
std::string described(const TunedeckOptions& o) {
  std::string text;
  // The words come out in the fixed order of the checks below, not in the order of the file or the
  // arguments. An expected string must follow that order, with one space between words.
  const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  if (o.display != DisplayRequest::Automatic) add(o.display == DisplayRequest::Window ? "window" : "terminal");
  // Brackets keep the file's display apart from the chosen one. A file with window and a command
  // line with --terminal give "terminal (window)".
  if (o.preferredDisplay != DisplayRequest::Automatic)
    add(o.preferredDisplay == DisplayRequest::Window ? "(window)" : "(terminal)");
  if (o.noIntro) add("no-intro");
  if (o.blinking) add(*o.blinking == Blinking::Off ? "no-blink" : "blink");
  // Every voice except pc prints as "other", so a case that must tell clean from pc-raw cannot
  // rely on this text.
  if (o.speaker) add(std::string("speaker=") + (*o.speaker == SpeakerVoice::Pc ? "pc" : "other"));
  // Defaults print nothing, neither Smooth here nor Every for the MIDI sources below. An empty
  // description therefore means that these settings stand at their defaults.
  if (o.scale == WindowScale::Whole) add("scale=whole");
  if (o.midi.sources == MidiChoice::Sources::None) add("midi=none");
  if (o.midi.sources == MidiChoice::Sources::Named) add("midi=" + o.midi.name);
  if (o.keys) add(*o.keys == KeyReading::ByCharacter ? "keys=characters" : "keys=positions");
  return text;
}

TEST(TunedeckPreferences, EachKeptOptionALine) {
  // Besides one line for each kept option, the cases try the line reader: no line feed at the end,
  // CRLF, blanks around the equals sign, indented lines and comments after a setting. "midi =
  // Keystation 49 " keeps the blank inside its value and loses the outer ones. Repeats follow the
  // command line's rules, so the later speaker wins and window twice is accepted.
  const struct {
    const char* text;
    const char* options;  // as described(); the file's display is shown in brackets
  } cases[] = {
      {"", ""},
      {"no-intro\n", "no-intro"},
      {"no-blink", "no-blink"},
      {"speaker=pc\n", "speaker=pc"},
      {"scale=whole\n", "scale=whole"},
      {"midi=none\n", "midi=none"},
      {"midi = Keystation 49 \n", "midi=Keystation 49"},
      {"keys=characters\n", "keys=characters"},
      {"window\n", "(window)"},
      {"terminal\r\n", "(terminal)"},
      {"# my settings\n\n  no-intro   # the tune is long\n\tscale=whole\n", "no-intro scale=whole"},
      {"speaker=pc-raw\nspeaker=pc\n", "speaker=pc"},
      {"window\nwindow\n", "(window)"},
  };
  for (const auto& c : cases) {
    const auto read = readTunedeckPreferences(c.text, "tunedeck.conf");
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&read);
    ASSERT_NE(options, nullptr) << c.text << ": " << std::get<UsageError>(read).message;
    EXPECT_EQ(described(*options), c.options) << c.text;
  }
}

TEST(TunedeckPreferences, ABadLineIsNamedWithItsFile) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"no-intro\nno-intros\n", "/h/.config/tunedeck/tunedeck.conf:2: unknown preference 'no-intros'"},
      {"--no-intro\n", "/h/.config/tunedeck/tunedeck.conf:1: unknown preference '--no-intro'"},
      {"# a\n\nplay=odejoy\n", "/h/.config/tunedeck/tunedeck.conf:3: unknown preference 'play'"},
      {"help\n", "/h/.config/tunedeck/tunedeck.conf:1: unknown preference 'help'"},
      {"speaker=loud\n",
       "/h/.config/tunedeck/tunedeck.conf:1: unknown speaker 'loud' in --speaker: use clean, pc or pc-raw"},
      {"speaker\n", "/h/.config/tunedeck/tunedeck.conf:1: 'speaker' needs a value: speaker=VOICE"},
      {"window=yes\n", "/h/.config/tunedeck/tunedeck.conf:1: 'window' takes no value"},
      {"scale=half\n", "/h/.config/tunedeck/tunedeck.conf:1: unknown scale 'half': use smooth or whole"},
      {"keys=letters\n", "/h/.config/tunedeck/tunedeck.conf:1: unknown keys 'letters': use positions or characters"},
      {"midi=\n", "/h/.config/tunedeck/tunedeck.conf:1: --midi needs \"none\" or a part of a MIDI source's name"},
      {"window\n#\nterminal\n", "/h/.config/tunedeck/tunedeck.conf:3: --window and --terminal exclude each other"},
  };
  for (const auto& c : cases) {
    const auto read = readTunedeckPreferences(c.text, "/h/.config/tunedeck/tunedeck.conf");
    const UsageError* error = std::get_if<UsageError>(&read);
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_EQ(error->message, c.message);
  }
}

// The command line wins, then the environment, then the file.
TEST(TunedeckPreferences, CommandLineThenEnvironmentThenFile) {
  struct Environment {
    const char* speaker;
    const char* blink;
    const char* keys;
  };
  // Static, so that the lambda below can use it without a capture. A lambda with a capture would
  // not convert to the plain function pointer that preferencesUnderEnvironment takes.
  static Environment environment;
  // The return type is written out because the returns mix const char* and nullptr, from which no
  // single type can be deduced.
  const auto read = [](const char* name) -> const char* {
    const std::string_view asked = name;
    if (asked == "TUNEDECK_SPEAKER") return environment.speaker;
    if (asked == "TUNEDECK_BLINK") return environment.blink;
    if (asked == "TUNEDECK_KEYS") return environment.keys;
    return nullptr;
  };
  // Empty braces for the environment make all three variables null, which means unset. Where a
  // variable is set and the command line is silent, the expected text is empty: the file's value
  // is dropped, and the variable's own value does not enter the options. With "speaker=clean" in
  // the file, "clean" in the environment and --speaker=pc, the result is "speaker=pc", so the
  // environment must be applied before the command line.
  const struct {
    const char* file;
    Environment environment;
    std::vector<const char*> arguments;
    const char* options;
  } cases[] = {
      {"window\nno-intro\nmidi=none\n", {}, {}, "window (window) no-intro midi=none"},
      {"window\n", {}, {"--terminal"}, "terminal (window)"},
      {"terminal\n", {}, {"--window"}, "window (terminal)"},
      {"scale=whole\nmidi=none\n", {}, {"--scale=smooth", "--midi=Key"}, "midi=Key"},
      {"speaker=pc\n", {}, {}, "speaker=pc"},
      {"speaker=pc\n", {"clean", nullptr, nullptr}, {}, ""},
      {"speaker=pc\n", {"", nullptr, nullptr}, {}, "speaker=pc"},
      {"speaker=clean\n", {"clean", nullptr, nullptr}, {"--speaker=pc"}, "speaker=pc"},
      {"no-blink\n", {nullptr, "on", nullptr}, {}, ""},
      {"no-blink\n", {nullptr, "on", nullptr}, {"--no-blink"}, "no-blink"},
      {"keys=characters\n", {nullptr, nullptr, "positions"}, {}, ""},
      {"keys=characters\n", {nullptr, nullptr, "positions"}, {"--keys=characters"}, "keys=characters"},
      {"keys=characters\n", {}, {"--keys=positions"}, "keys=positions"},
      {"", {}, {"--no-intro"}, "no-intro"},
  };
  for (const auto& c : cases) {
    // The lambda reads this shared copy when it is called, so it has to be filled before
    // preferencesUnderEnvironment runs.
    environment = c.environment;
    const auto file = readTunedeckPreferences(c.file, "tunedeck.conf");
    ASSERT_TRUE(std::holds_alternative<TunedeckOptions>(file)) << c.file;
    // The plus sign turns the lambda into a function pointer.
    const TunedeckOptions preferences = preferencesUnderEnvironment(std::get<TunedeckOptions>(file), +read);
    const auto parsed = parseTunedeckCommandLine(std::span<const char* const>(c.arguments), preferences);
    const TunedeckOptions* options = std::get_if<TunedeckOptions>(&parsed);
    ASSERT_NE(options, nullptr) << c.file << ": " << std::get<UsageError>(parsed).message;
    EXPECT_EQ(described(*options), c.options) << c.file << " with " << c.arguments.size() << " arguments";
  }
}

TEST(TunedeckPreferences, TheFileLivesInTheConfigFolder) {
  // XDG_CONFIG_HOME is tried as null, empty, relative and absolute, and only the absolute one is
  // used; it then needs no home folder. The other three fall back to ".config" under the home
  // folder, and with that null or empty too the path is empty.
  const struct {
    const char* xdgConfigHome;
    const char* home;
    const char* path;
  } cases[] = {
      {nullptr, "/home/ann", "/home/ann/.config/tunedeck/tunedeck.conf"},
      {"", "/home/ann", "/home/ann/.config/tunedeck/tunedeck.conf"},
      {"/etc/ann", "/home/ann", "/etc/ann/tunedeck/tunedeck.conf"},
      {"conf", "/home/ann", "/home/ann/.config/tunedeck/tunedeck.conf"},
      {"/etc/ann", nullptr, "/etc/ann/tunedeck/tunedeck.conf"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tunedeckPreferencesPath(c.xdgConfigHome, c.home), c.path) << (c.home ? c.home : "(no home)");
}

}  // namespace
}  // namespace tunedeck
