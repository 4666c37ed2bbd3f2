#pragma once
// tunedeck's command line: options only, no operands.

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/command_line.h"
#include "midi/midi_sources.h"
#include "screen/console.h"
#include "sound/speaker_voice.h"
#include "window/window_platform.h"

namespace tunedeck {

struct TunedeckOptions {
  CommandAction action = CommandAction::Run;
  DisplayRequest display = DisplayRequest::Automatic;
  // From --speaker.
  std::optional<SpeakerVoice> speaker;
  // From --midi: the MIDI sources that play the instrument.
  MidiChoice midi;
  // From --no-blink; none leaves it to TUNEDECK_BLINK.
  std::optional<Blinking> blinking;
  WindowScale scale = WindowScale::Smooth;
};

std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments);

std::string tunedeckHelpText();

}  // namespace tunedeck
