/*
 * Turns tunerun's arguments into a TunerunOptions or a UsageError. The shared parser works through
 * one table, in which a row ties an option to a function that checks and stores its value. Such a
 * function answers with an error message, empty when the value is accepted. Rules that span
 * several options wait for finishTunerunOptions, which sees the line as a whole, joins the
 * operands into the tail and settles the export's format and rate.
 */
#include "apps/tunerun/tunerun_options.h"

#include <charconv>

#include "apps/display_options.h"
#include "apps/speaker_option.h"

namespace tunedeck {
namespace {

// Rates a WAV file is commonly played at: from telephone quality to studio rates.
constexpr int kLowestRate = 8000;
// Both limits are themselves allowed. The message in takeRate spells them out in digits, so it has
// to change along with them.
constexpr int kHighestRate = 384000;

// The help test compares the usage line made from this text word for word.
constexpr std::string_view kSynopsis = "[OPTION]... [--] SONG";
constexpr std::string_view kDescription =
    "Plays the song file SONG (the rest of the line), looked for as given, then\n"
    "upper-cased, then in any case, then all that with .sng added, then among the\n"
    "songs that ship: an exact name wins over a case variant.\n"
    "In a terminal the screen stays blank and any key stops the song; without a\n"
    "terminal (or with TERM=dumb) the song plays with no screen and Ctrl-C stops it.\n"
    "With --output the song is rendered into a WAV or MIDI file instead.\n"
    "SONG '-' is standard input.\n"
    "SONG may be a MIDI file: its melody plays, or --output FILE.sng makes it a song.\n"
    "Exit status: 0 played or rendered, 1 the song cannot be played, 2 a usage error.";

// Touches A-Z only and leaves every other byte alone, so the result does not depend on the locale.
std::string lowerCased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<ExportFormat> formatNamed(std::string_view name) {
  const std::string lower = lowerCased(name);
  if (lower == "wav") return ExportFormat::Wav;
  if (lower == "mid" || lower == "midi") return ExportFormat::Midi;
  if (lower == "sng") return ExportFormat::Song;
  return std::nullopt;
}

// Only a dot in the last part of the path counts: in "dir.wav/x" a slash follows the last dot, so
// there is no extension. "-" has no dot, which is why standard output needs --format.
std::optional<ExportFormat> formatOfFile(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  return formatNamed(path.substr(dot + 1));
}

std::string takeOutput(TunerunOptions& options, std::string_view value) {
  if (value.empty()) return "option '--output' needs a file name";
  options.output = std::string(value);
  return {};
}

// Kept apart from options.format, so that the final check can tell a given format from the default
// and --format may stand before or after --output.
std::string takeFormat(TunerunOptions& options, std::string_view value) {
  options.givenFormat = formatNamed(value);
  if (!options.givenFormat) return "unknown format '" + std::string(value) + "' (wav, mid or sng)";
  return {};
}

std::string takeRate(TunerunOptions& options, std::string_view value) {
  int rate = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
  // An empty value or one too large for an int sets the error; "48k" parses as 48 but stops at the
  // k, short of the end, and is refused as well.
  if (error != std::errc() || end != value.data() + value.size() || rate < kLowestRate || rate > kHighestRate) {
    return "the rate '" + std::string(value) + "' is not a whole number of hertz from 8000 to 384000";
  }
  options.givenRate = rate;
  return {};
}

std::optional<int> wholeNumberFrom(std::string_view value, int lowest, int highest) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < lowest || number > highest) {
    return std::nullopt;
  }
  return number;
}

// A refused value leaves the track unset, the same state as no --track at all; the message alone
// marks the failure.
std::string takeTrack(TunerunOptions& options, std::string_view value) {
  options.track = wholeNumberFrom(value, 1, 65535);
  if (!options.track) return "the track '" + std::string(value) + "' is not a whole number from 1 to 65535";
  return {};
}

std::string takeChannel(TunerunOptions& options, std::string_view value) {
  options.channel = wholeNumberFrom(value, 1, 16);
  if (!options.channel) return "the channel '" + std::string(value) + "' is not a whole number from 1 to 16";
  return {};
}

// Blanks within an operand stay as they are, and no operands give an empty tail.
std::string joined(const std::vector<std::string>& operands) {
  std::string tail;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += operands[i];
  }
  return tail;
}

std::string takeWindow(TunerunOptions& options, std::string_view) {
  options.window = true;
  return {};
}

// The checks run in a fixed order and the first that fails gives the message, so a line with
// several mistakes reports one.
std::string finishTunerunOptions(TunerunOptions& options, const std::vector<std::string>& operands) {
  options.tail = joined(operands);
  if (options.window && options.output) return "--window plays the song, --output renders it: give one";
  if (!options.output) {
    if (options.givenFormat || options.givenRate) return "--format and --rate need --output";
    // An empty tail passes here: when the song is to be played, the missing name is reported by
    // the player.
    return {};
  }
  if (options.tail.find_first_not_of(' ') == std::string::npos) return "no song file named";
  // --format wins over the extension: with --format=wav, the output x.mid is written as WAV.
  const std::optional<ExportFormat> format = options.givenFormat ? options.givenFormat : formatOfFile(*options.output);
  if (!format) {
    return "cannot tell the format of '" + *options.output + "': add --format wav, --format mid or --format sng";
  }
  options.format = *format;
  // Has to follow the choice of format, since that may come from the extension: --rate 44100 with
  // x.mid is refused here.
  if (options.givenRate && options.format != ExportFormat::Wav) return "--rate is for WAV output only";
  if (options.givenRate) options.rate = *options.givenRate;
  return {};
}

// One option, one row.
constexpr auto kOptionTable = std::to_array<OptionRow<TunerunOptions>>({
    kHelpRow<TunerunOptions>,
    kVersionRow<TunerunOptions>,
    {{'o', "output", "FILE", "render into FILE, do not play ('-': standard output)"}, takeOutput},
    {{0, "format", "FORMAT", "wav, mid or sng (default: from the extension of FILE)"}, takeFormat},
    {{0, "rate", "N", "samples per second of a WAV file (default 48000)"}, takeRate},
    {{0, "track", "N", "a MIDI file's melody from track N only (from 1)"}, takeTrack},
    {{0, "channel", "N", "a MIDI file's melody from channel N only (1-16)"}, takeChannel},
    kSpeakerRow<TunerunOptions>,
    {{0, "window", "", "play in a window of its own"}, takeWindow},
    kNoBlinkRow<TunerunOptions>,
    kScaleRow<TunerunOptions>,
});

}  // namespace

std::variant<TunerunOptions, UsageError> parseTunerunCommandLine(std::span<const char* const> arguments) {
  return parseCommandLine(arguments, kOptionTable, &finishTunerunOptions);
}

// Built from the same table the parser uses, so a new row shows up in both.
std::string tunerunHelpText() { return helpText("tunerun", kSynopsis, kDescription, kOptionTable); }

}  // namespace tunedeck
