#include "apps/crtmode/crtmode_options.h"

#include <vector>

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

std::string ignoreOperands(CrtmodeOptions&, const std::vector<std::string>&) { return {}; }

bool asksForHelpOrVersion(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "--version";
}

}  // namespace

std::variant<CrtmodeOptions, UsageError> parseCrtmodeCommandLine(std::span<const char* const> arguments) {
  // Scripts call it with the settings the PC's command took ("crtmode 80"):
  // it resets the display whatever they are, so only help and version count.
  std::vector<const char*> answered;
  for (const char* argument : arguments) {
    if (asksForHelpOrVersion(argument)) answered.push_back(argument);
  }
  return parseCommandLine(std::span<const char* const>(answered), kOptionTable, &ignoreOperands);
}

std::string crtmodeHelpText() { return helpText("crtmode", "[OPTION]...", kDescription, kOptionTable); }

}  // namespace tunedeck
