#include "apps/tunedeck/tunedeck_options.h"

#include <cctype>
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
  if (options.display != DisplayRequest::Automatic && options.display != display)
    return "--window and --terminal exclude each other";
  options.display = display;
  return {};
}

// The song's name as the prompt takes it: ".sng" is the prompt's to add, so a
// file name given whole ("odejoy.sng", as a shell completes it) loses it.
constexpr std::string_view kStartAndSong = "--start and --edit or --play exclude each other";

std::string takeStartingSong(TunedeckOptions& options, StartingSong::Activity activity, std::string_view song) {
  if (options.startingSong && options.startingSong->activity != activity) return "--edit and --play exclude each other";
  if (options.startActivity) return std::string(kStartAndSong);
  std::string name(song);
  constexpr std::string_view kExtension = ".sng";
  if (name.size() >= kExtension.size()) {
    std::string tail = name.substr(name.size() - kExtension.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
       if (value.empty()) return std::string("--midi needs \"none\" or a part of a MIDI source's name");
       o.midi = midiChoiceNamed(value);
       return std::string();
     }},
    kNoBlinkRow<TunedeckOptions>,
    kScaleRow<TunedeckOptions>,
    {{0, "edit", "SONG", "start in the editor with SONG loaded"},
     [](TunedeckOptions& o, std::string_view v) { return takeStartingSong(o, StartingSong::Activity::Editor, v); }},
    {{0, "play", "SONG", "start in Playback, playing SONG"},
     [](TunedeckOptions& o, std::string_view v) { return takeStartingSong(o, StartingSong::Activity::Playback, v); }},
    {{0, "start", "ACTIVITY", "start in audition, record, playback or editor, as if its key was typed"},
     &takeStartActivity},
});

// Operands are ignored: the program reads none.
std::string finishTunedeckOptions(TunedeckOptions&, const std::vector<std::string>&) { return {}; }

}  // namespace

std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments) {
  return parseCommandLine(arguments, kOptionTable, &finishTunedeckOptions);
}

std::string tunedeckHelpText() { return helpText("tunedeck", "[OPTION]...", kDescription, kOptionTable); }

}  // namespace tunedeck
