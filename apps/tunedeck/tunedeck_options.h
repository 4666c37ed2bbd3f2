#pragma once
// tunedeck's command line: its options; operands are ignored.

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
};

std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments);

std::string tunedeckHelpText();

}  // namespace tunedeck
