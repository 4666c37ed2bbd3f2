#pragma once
// tunerun's command line: options before the song name, the song name as the
// rest of the line (the command tail). Without options the line means what
// it always meant: the tail names the song.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/command_line.h"
#include "console/console.h"
#include "sound/render/speaker_voice.h"
#include "window/window_layout.h"

namespace tunedeck {

// Song: a song file made from a MIDI file's melody.
enum class ExportFormat { Wav, Midi, Song };

inline constexpr int kDefaultWavRate = 48000;

struct TunerunOptions {
  CommandAction action = CommandAction::Run;
  // Set: render the song into this file instead of playing it; "-" is standard output.
  std::optional<std::string> output;
  // With an output: from --format, else from the output's extension.
  ExportFormat format = ExportFormat::Wav;
  int rate = kDefaultWavRate;
  // From --speaker (the program fills in TUNEDECK_SPEAKER's choice); none
  // is clean. The same voice plays and renders.
  std::optional<SpeakerVoice> speaker;
  // Play in a window of its own instead of the terminal or no screen.
  bool window = false;
  // From --no-blink; none leaves it to TUNEDECK_BLINK.
  std::optional<Blinking> blinking;
  WindowScale scale = WindowScale::Smooth;
  // The operands joined by single blanks, as a command interpreter hands the tail over.
  std::string tail;
  // A MIDI file's melody: the notes of this track (from 1) and channel (1-16) only.
  std::optional<int> track;
  std::optional<int> channel;
  // The song's name where the tail names a stand-in (a MIDI file's song): a MIDI export's track name.
  std::optional<std::string> songTitle;

  // While parsing: what was given, checked together at the end.
  std::optional<ExportFormat> givenFormat;
  std::optional<int> givenRate;
};

std::variant<TunerunOptions, UsageError> parseTunerunCommandLine(std::span<const char* const> arguments);

std::string tunerunHelpText();

}  // namespace tunedeck
