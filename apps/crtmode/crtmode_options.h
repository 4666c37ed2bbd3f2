#pragma once
// crtmode's command line: --help and --version; every other argument is ignored.

#include <span>
#include <string>
#include <variant>

#include "base/command_line.h"

namespace tunedeck {

struct CrtmodeOptions {
  CommandAction action = CommandAction::Run;
};

std::variant<CrtmodeOptions, UsageError> parseCrtmodeCommandLine(std::span<const char* const> arguments);

std::string crtmodeHelpText();

}  // namespace tunedeck
