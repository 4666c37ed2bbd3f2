#include "apps/crtmode/crtmode_options.h"

namespace tunedeck {
namespace {

constexpr std::string_view kDescription =
    "Puts the terminal back into plain 80-column text: default colours, a clear\n"
    "screen, the cursor at the top left; then runs \"mode 80\".";

// One option, one row.
constexpr auto kOptionTable = std::to_array<OptionRow<CrtmodeOptions>>({
    kHelpRow<CrtmodeOptions>,
    kVersionRow<CrtmodeOptions>,
});

std::string finishCrtmodeOptions(CrtmodeOptions&, const std::vector<std::string>& operands) {
  return noOperands(operands);
}

}  // namespace

std::variant<CrtmodeOptions, UsageError> parseCrtmodeCommandLine(std::span<const char* const> arguments) {
  return parseCommandLine(arguments, kOptionTable, &finishCrtmodeOptions);
}

std::string crtmodeHelpText() { return helpText("crtmode", "[OPTION]...", kDescription, kOptionTable); }

}  // namespace tunedeck
