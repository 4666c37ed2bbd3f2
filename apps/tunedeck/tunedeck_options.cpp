/*
 * Turns the command line and the text of a preferences file into one TunedeckOptions, with a
 * single option table behind both. The file is read first, the fields that the environment sets
 * are dropped from the result, and what remains is the starting value that the command line then
 * overwrites. An option's handler returns an empty string when it takes the value, or else the
 * message that refuses it. A display named in the file travels in a field of its own, so that it
 * gives way to the command line's instead of contradicting it.
 */
#include "apps/tunedeck/tunedeck_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "apps/display_options.h"
#include "apps/speaker_option.h"

namespace tunedeck {
namespace {

constexpr std::string_view kDescription =
    "The music program: an 80x25 colour text screen in the terminal or a window\n"
    "of its own, and one square-wave voice. From its Main menu: audition, record,\n"
    "playback, editor. Song files are read and written in the working folder.";

// --window and --terminal each name the one display; both is a contradiction.
std::string takeDisplay(TunedeckOptions& options, DisplayRequest display) {
  // Automatic means that no display has been named yet, so --window twice passes and a different
  // second display is refused.
  if (options.display != DisplayRequest::Automatic && options.display != display)
    return "--window and --terminal exclude each other";
  options.display = display;
  return {};
}

// The song's name as the prompt takes it: ".sng" is the prompt's to add, so a
// file name given whole ("odejoy.sng", as a shell completes it) loses it.
constexpr std::string_view kStartAndSong = "--start and --edit or --play exclude each other";

// Serves --edit and --play alike. Giving the same option again replaces the song: --edit one
// --edit two leaves "two".
std::string takeStartingSong(TunedeckOptions& options, StartingSong::Activity activity, std::string_view song) {
  if (options.startingSong && options.startingSong->activity != activity) return "--edit and --play exclude each other";
  if (options.startActivity) return std::string(kStartAndSong);
  std::string name(song);
  constexpr std::string_view kExtension = ".sng";
  // Without the length check, a three-letter name would wrap the offset 3 - 4 to a huge number and
  // substr would throw.
  if (name.size() >= kExtension.size()) {
    std::string tail = name.substr(name.size() - kExtension.size());
    // Lowering a copy of the tail lets "TUNE.SNG" match while the kept part stays "TUNE". The cast
    // matters because tolower is undefined for negative char values.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // One extension goes, not all: "a.sng.sng" becomes "a.sng", and ".sng" alone becomes an empty
    // name.
    if (tail == kExtension) name.resize(name.size() - kExtension.size());
  }
  options.startingSong = StartingSong{activity, name};
  return {};
}

// The Main menu's activities by the names the desktop entry's actions give.
std::string takeStartActivity(TunedeckOptions& options, std::string_view name) {
  constexpr std::pair<std::string_view, StartActivity> kNames[] = {{"audition", StartActivity::Audition},
                                                                   {"record", StartActivity::Record},
                                                                   {"playback", StartActivity::Playback},
                                                                   {"editor", StartActivity::Editor}};
  // takeStartingSong makes the matching check on startActivity, so the pair is refused whichever
  // option comes first.
  if (options.startingSong) return std::string(kStartAndSong);
  for (const auto& [known, activity] : kNames) {
    if (name == known) {
      options.startActivity = activity;
      return {};
    }
  }
  return "unknown activity '" + std::string(name) + "' in --start: use audition, record, playback or editor";
}

// One option, one row.
constexpr auto kOptionTable = std::to_array<OptionRow<TunedeckOptions>>({
    kHelpRow<TunedeckOptions>,
    kVersionRow<TunedeckOptions>,
    {{0, "window", "", "in a window of its own (the default without a terminal)"},
     [](TunedeckOptions& o, std::string_view) { return takeDisplay(o, DisplayRequest::Window); }},
    {{0, "terminal", "", "in the terminal, never in a window"},
     [](TunedeckOptions& o, std::string_view) { return takeDisplay(o, DisplayRequest::Terminal); }},
    kSpeakerRow<TunedeckOptions>,
    {{0, "midi", "PORT", "none, or the MIDI source to play from (default: every source)"},
     [](TunedeckOptions& o, std::string_view value) {
       // The lambda's return type is deduced, so both returns must spell out std::string; a bare
       // literal here would not compile.
       if (value.empty()) return std::string("--midi needs \"none\" or a part of a MIDI source's name");
       o.midi = midiChoiceNamed(value);
       return std::string();
     }},
    kNoBlinkRow<TunedeckOptions>,
    kScaleRow<TunedeckOptions>,
    {{0, "no-intro", "", "start without the start-up tune"},
     [](TunedeckOptions& o, std::string_view) {
       o.noIntro = true;
       return std::string();
     }},
    {{0, "keys", "HOW", "play notes by key positions (default) or characters"},
     [](TunedeckOptions& o, std::string_view value) {
       if (value == "positions")
         o.keys = KeyReading::ByPosition;
       else if (value == "characters")
         o.keys = KeyReading::ByCharacter;
       else
         return "unknown keys '" + std::string(value) + "': use positions or characters";
       return std::string();
     }},
    {{0, "edit", "SONG", "start in the editor with SONG loaded"},
     [](TunedeckOptions& o, std::string_view v) { return takeStartingSong(o, StartingSong::Activity::Editor, v); }},
    {{0, "play", "SONG", "start in Playback, playing SONG"},
     [](TunedeckOptions& o, std::string_view v) { return takeStartingSong(o, StartingSong::Activity::Playback, v); }},
    {{0, "start", "ACTIVITY", "start in audition, record, playback or editor, as if its key was typed"},
     &takeStartActivity},
});

// Operands are ignored: the program reads none. A display the command line
// did not name is the preferences'.
std::string finishTunedeckOptions(TunedeckOptions& options, const std::vector<std::string>&) {
  // Has to wait until the options are taken: with the file's display filled in earlier,
  // takeDisplay would see a contradiction in --terminal over a file that says window.
  if (options.display == DisplayRequest::Automatic) options.display = options.preferredDisplay;
  return {};
}

// The options a preferences file may hold: those a user keeps from run to
// run, not the ones that ask for one run's work (--play, --help).
constexpr std::array<std::string_view, 8> kKeptOptions{"no-intro", "no-blink", "speaker", "scale",
                                                       "midi",     "keys",     "window",  "terminal"};

// Returns a row of the static table, or nullptr both for an unknown name and for a real option
// that is not kept, such as "play". A new preference needs its name in kKeptOptions as well as a
// row.
const OptionRow<TunedeckOptions>* keptRow(std::string_view name) {
  if (std::find(kKeptOptions.begin(), kKeptOptions.end(), name) == kKeptOptions.end()) return nullptr;
  for (const OptionRow<TunedeckOptions>& row : kOptionTable)
    if (row.shape.longName == name) return &row;
  return nullptr;
}

// The carriage return is here for files with CRLF line ends, which are split at the line feed
// alone.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: " ab " has first 1 and last 2, which gives length
  // 2. The result views the caller's text and owns nothing.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// What one line of the file sets; "" or why the line is bad.
std::string takePreference(TunedeckOptions& options, std::string_view line) {
  // Without an equals sign this is npos, and substr then takes the whole line as the name.
  const std::size_t equals = line.find('=');
  const std::string_view name = trimmed(line.substr(0, equals));
  const OptionRow<TunedeckOptions>* row = keptRow(name);
  if (row == nullptr) return "unknown preference '" + std::string(name) + "'";
  // An empty valueName marks a plain switch. Even "window=" is refused, since the sign itself
  // counts.
  if (row->shape.valueName.empty()) {
    if (equals != std::string_view::npos) return "'" + std::string(name) + "' takes no value";
    return row->take(options, {});
  }
  if (equals == std::string_view::npos)
    return "'" + std::string(name) + "' needs a value: " + std::string(name) + "=" + std::string(row->shape.valueName);
  // The first equals sign splits the line, so a value may hold others. An empty value goes on to
  // the handler, which judges it.
  return row->take(options, trimmed(line.substr(equals + 1)));
}

}  // namespace

std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments,
                                                                   TunedeckOptions preferences) {
  return parseCommandLine(arguments, kOptionTable, &finishTunedeckOptions, std::move(preferences));
}

std::variant<TunedeckOptions, UsageError> readTunedeckPreferences(std::string_view text, std::string_view fileName) {
  TunedeckOptions options;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line feed leaves an empty rest, which ends the loop without counting one more line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // The comment is cut before trimming, so blanks in front of "#" go too. No value can contain
    // "#".
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The first bad line ends the reading, and the settings taken before it are dropped.
    if (std::string error = takePreference(options, line); !error.empty())
      return UsageError{std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + error};
  }
  // Window and terminal in one file are refused above; the one named gives
  // way to the command line's.
  options.preferredDisplay = options.display;
  // Back to Automatic, so that takeDisplay starts afresh on the command line.
  options.display = DisplayRequest::Automatic;
  return options;
}

TunedeckOptions preferencesUnderEnvironment(TunedeckOptions preferences, const char* (*environment)(const char* name)) {
  const auto isSet = [environment](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  // Emptying the field drops the preference but does not read the variable's value into the
  // options. It must happen before the command line is parsed, or it would wipe an option given
  // there.
  if (isSet("TUNEDECK_SPEAKER")) preferences.speaker.reset();
  if (isSet("TUNEDECK_BLINK")) preferences.blinking.reset();
  if (isSet("TUNEDECK_KEYS")) preferences.keys.reset();
  return preferences;
}

std::string tunedeckPreferencesPath(const char* xdgConfigHome, const char* home) {
  constexpr std::string_view kFile = "/tunedeck/tunedeck.conf";
  // An empty string fails this test as well, because its first character is the terminator.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + std::string(kFile);
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config" + std::string(kFile);
  return {};
}

std::string tunedeckHelpText() { return helpText("tunedeck", "[OPTION]...", kDescription, kOptionTable); }

}  // namespace tunedeck
