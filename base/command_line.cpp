#include "base/command_line.h"

#include <cstdio>

namespace tunedeck {
namespace {

// Where the help lines' texts begin: past "  -o, --output=FILE".
constexpr std::size_t kHelpColumn = 24;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string shownName(const OptionSpec& spec) {
  return spec.longName.empty() ? std::string("-") + spec.shortName : "--" + std::string(spec.longName);
}

struct Found {
  std::size_t row = 0;
  bool found = false;
};

Found findLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (!specs[i].longName.empty() && specs[i].longName == name) return {i, true};
  }
  return {};
}

Found findShort(std::span<const OptionSpec> specs, char name) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].shortName != 0 && specs[i].shortName == name) return {i, true};
  }
  return {};
}

// "--name" or "--name=value"; a value may also be the next argument.
std::string takeLong(std::span<const char* const> arguments, std::size_t& at, std::span<const OptionSpec> specs,
                     SplitArguments& split) {
  const std::string_view text = std::string_view(arguments[at]).substr(2);
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const Found found = findLong(specs, name);
  if (!found.found) return "unknown option " + quoted("--" + std::string(name));
  const OptionSpec& spec = specs[found.row];
  if (spec.valueName.empty()) {
    if (equals != std::string_view::npos) return "option " + quoted(shownName(spec)) + " takes no value";
    split.options.push_back({found.row, {}});
    return {};
  }
  if (equals != std::string_view::npos) {
    split.options.push_back({found.row, std::string(text.substr(equals + 1))});
    return {};
  }
  if (at + 1 >= arguments.size()) return "option " + quoted(shownName(spec)) + " needs a value (" + std::string(spec.valueName) + ")";
  split.options.push_back({found.row, arguments[++at]});
  return {};
}

// "-o FILE" or "-oFILE"; flags may not be grouped.
std::string takeShort(std::span<const char* const> arguments, std::size_t& at, std::span<const OptionSpec> specs,
                      SplitArguments& split) {
  const std::string_view text = arguments[at];
  const Found found = findShort(specs, text[1]);
  if (!found.found) return "unknown option " + quoted(text.substr(0, 2));
  const OptionSpec& spec = specs[found.row];
  if (spec.valueName.empty()) {
    if (text.size() > 2) return "unknown option " + quoted(text);
    split.options.push_back({found.row, {}});
    return {};
  }
  if (text.size() > 2) {
    split.options.push_back({found.row, std::string(text.substr(2))});
    return {};
  }
  if (at + 1 >= arguments.size()) {
    return "option " + quoted(text) + " needs a value (" + std::string(spec.valueName) + ")";
  }
  split.options.push_back({found.row, arguments[++at]});
  return {};
}

}  // namespace

std::variant<SplitArguments, UsageError> splitArguments(std::span<const char* const> arguments,
                                                        std::span<const OptionSpec> specs) {
  SplitArguments split;
  std::size_t at = 0;
  for (; at < arguments.size(); ++at) {
    const std::string_view text = arguments[at];
    if (text == "--") {
      ++at;
      break;
    }
    if (text.size() < 2 || text[0] != '-') break;  // an operand, "-" included
    std::string error = text[1] == '-' ? takeLong(arguments, at, specs, split) : takeShort(arguments, at, specs, split);
    if (!error.empty()) return UsageError{std::move(error)};
  }
  for (; at < arguments.size(); ++at) split.operands.emplace_back(arguments[at]);
  return split;
}

std::string noOperands(const std::vector<std::string>& operands) {
  if (operands.empty()) return {};
  return "unexpected argument " + quoted(operands.front());
}

std::span<const char* const> programArguments(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

std::string helpText(std::string_view program, std::string_view synopsis, std::string_view description,
                     std::span<const OptionSpec> specs) {
  std::string text = "Usage: " + std::string(program) + " " + std::string(synopsis) + "\n";
  text += description;
  text += "\n\nOptions:\n";
  for (const OptionSpec& spec : specs) {
    std::string line = spec.shortName != 0 ? std::string("  -") + spec.shortName + ", " : std::string(6, ' ');
    line += "--" + std::string(spec.longName);
    if (!spec.valueName.empty()) line += "=" + std::string(spec.valueName);
    line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string("  ");
    text += line + std::string(spec.help) + "\n";
  }
  return text;
}

std::string versionText(std::string_view program) { return std::string(program) + " " TUNEDECK_VERSION "\n"; }

std::string usageErrorText(std::string_view program, const UsageError& error) {
  const std::string name(program);
  return name + ": " + error.message + "\nTry '" + name + " --help' for more information.\n";
}

int printAnswer(std::string_view text, bool toStandardError, int status) {
  std::FILE* stream = toStandardError ? stderr : stdout;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Help sent into a full disk or a closed pipe is a failure, not a success.
  if ((std::fflush(stream) != 0 || !written) && status == 0) return 1;
  return status;
}

}  // namespace tunedeck
