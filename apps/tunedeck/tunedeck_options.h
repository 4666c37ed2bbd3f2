#pragma once
// tunedeck's command line: its options; operands are ignored. And its
// preferences file, which holds the same long options, one a line, that the
// environment and the command line override.

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/command_line.h"
#include "midi/midi_sources.h"
#include "console/console.h"
#include "sound/render/speaker_voice.h"
#include "window/window_platform.h"

namespace tunedeck {

// A song named with --edit or --play: the activity it starts in, and its
// name as typed into the File-name prompt (without ".sng").
struct StartingSong {
  enum class Activity { Editor, Playback };
  Activity activity = Activity::Editor;
  std::string name;
  friend bool operator==(const StartingSong&, const StartingSong&) = default;
};

// An activity of the Main menu to start in (--start), as if its key was typed.
enum class StartActivity { Audition, Record, Playback, Editor };

struct TunedeckOptions {
  CommandAction action = CommandAction::Run;
  DisplayRequest display = DisplayRequest::Automatic;
  // From --speaker.
  std::optional<SpeakerVoice> speaker;
  // From --midi: the MIDI sources that play the instrument.
  MidiChoice midi;
  // From --edit or --play.
  std::optional<StartingSong> startingSong;
  // From --start.
  std::optional<StartActivity> startActivity;
  // From --no-blink; none leaves it to TUNEDECK_BLINK.
  std::optional<Blinking> blinking;
  WindowScale scale = WindowScale::Smooth;
  // From --no-intro: the Main menu comes up without the start-up tune.
  bool noIntro = false;
  // From --keys; none leaves it to TUNEDECK_KEYS.
  std::optional<KeyReading> keys;
  // The display the preferences name, taken where the command line names none.
  DisplayRequest preferredDisplay = DisplayRequest::Automatic;
};

// The command line, over the preferences (readTunedeckPreferences) where
// the program has them.
std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments,
                                                                   TunedeckOptions preferences = {});

// The preferences file's text: a long option of the command line a line,
// without its dashes ("no-blink", "speaker=pc"), blank lines and comments
// from "#" to the end of a line left out. Only the options that a user keeps
// are taken: no-intro, no-blink, speaker, scale, midi, keys, window, terminal.
// A bad line is an error that names the file and the line ("FILE:3: ...").
std::variant<TunedeckOptions, UsageError> readTunedeckPreferences(std::string_view text, std::string_view fileName);

// The preferences less those that a setting of the environment overrides:
// TUNEDECK_SPEAKER, TUNEDECK_BLINK and TUNEDECK_KEYS, where set and not empty.
// `environment` reads a variable (nullptr when it is unset), as getenv does.
TunedeckOptions preferencesUnderEnvironment(TunedeckOptions preferences, const char* (*environment)(const char* name));

// Where the preferences file is: $XDG_CONFIG_HOME/tunedeck/tunedeck.conf,
// else ~/.config/tunedeck/tunedeck.conf; "" where neither can be said (a
// relative XDG_CONFIG_HOME is passed over, as the XDG convention asks).
std::string tunedeckPreferencesPath(const char* xdgConfigHome, const char* home);

std::string tunedeckHelpText();

}  // namespace tunedeck
