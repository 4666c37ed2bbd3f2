#include "apps/tunedeck/tunedeck_options.h"

namespace tunedeck {
namespace {

constexpr std::string_view kDescription =
    "The music program: an 80x25 colour text screen in the terminal and one\n"
    "square-wave voice. From its Main menu: audition, record, playback, editor.\n"
    "Song files are read and written in the working folder.";

// One option, one row.
constexpr auto kOptionTable = std::to_array<OptionRow<TunedeckOptions>>({
    kHelpRow<TunedeckOptions>,
    kVersionRow<TunedeckOptions>,
});

std::string finishTunedeckOptions(TunedeckOptions&, const std::vector<std::string>& operands) {
  return noOperands(operands);
}

}  // namespace

std::variant<TunedeckOptions, UsageError> parseTunedeckCommandLine(std::span<const char* const> arguments) {
  return parseCommandLine(arguments, kOptionTable, &finishTunedeckOptions);
}

std::string tunedeckHelpText() { return helpText("tunedeck", "[OPTION]...", kDescription, kOptionTable); }

}  // namespace tunedeck
