/*
 * Splits command-line arguments into options and operands by a table of option shapes, and builds
 * the texts for help, version and usage errors. The splitter walks the arguments once, handing a
 * dash argument to the long or the short reader, which adds to the shared result and moves the
 * shared index on when it uses up the next argument as a value. An empty string from a reader
 * means success, other text is the usage error that ends the split. Options are recorded by their
 * row in the table, so the caller must look them up in a table of the same order. Printing is
 * separate and turns a failed write into an exit status.
 */
#include "base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tunedeck {
namespace {

// Where the help lines' texts begin: past "  -o, --output=FILE".
constexpr std::size_t kHelpColumn = 24;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Prefers the long name, falling back to the short one for an option that has no other.
std::string shownName(const OptionShape& shape) {
  return shape.longName.empty() ? std::string("-") + shape.shortName : "--" + std::string(shape.longName);
}

// The row means something only when found is true; otherwise it is 0, which is also a real row.
struct Found {
  std::size_t row = 0;
  bool found = false;
};

Found findLong(std::span<const OptionShape> shapes, std::string_view name) {
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // The check for an empty long name matters for an argument such as "--=x", whose name part is
    // empty and would otherwise match an option that has only a short name.
    if (!shapes[i].longName.empty() && shapes[i].longName == name) return {i, true};
  }
  return {};
}

Found findShort(std::span<const OptionShape> shapes, char name) {
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // A short name of 0 marks an option without one, so such rows are passed over.
    if (shapes[i].shortName != 0 && shapes[i].shortName == name) return {i, true};
  }
  return {};
}

// "--name" or "--name=value"; a value may also be the next argument.
std::string takeLong(std::span<const char* const> arguments, std::size_t& at, std::span<const OptionShape> shapes,
                     SplitArguments& split) {
  const std::string_view text = std::string_view(arguments[at]).substr(2);
  const std::size_t equals = text.find('=');
  // Without "=" the position is npos and substr takes the whole text. With several, the first one
  // splits: "--output=a=b" gives the name "output" and the value "a=b".
  const std::string_view name = text.substr(0, equals);
  const Found found = findLong(shapes, name);
  if (!found.found) return "unknown option " + quoted("--" + std::string(name));
  const OptionShape& shape = shapes[found.row];
  if (shape.valueName.empty()) {
    if (equals != std::string_view::npos) return "option " + quoted(shownName(shape)) + " takes no value";
    split.options.push_back({found.row, {}});
    return {};
  }
  if (equals != std::string_view::npos) {
    // "--output=" is accepted with an empty value; it does not reach for the next argument.
    split.options.push_back({found.row, std::string(text.substr(equals + 1))});
    return {};
  }
  if (at + 1 >= arguments.size())
    return "option " + quoted(shownName(shape)) + " needs a value (" + std::string(shape.valueName) + ")";
  // Moving the caller's index here keeps the value from being read again as an option or operand.
  // The value is taken as it stands, so it may itself start with a dash.
  split.options.push_back({found.row, arguments[++at]});
  return {};
}

// "-o FILE" or "-oFILE"; flags may not be grouped.
std::string takeShort(std::span<const char* const> arguments, std::size_t& at, std::span<const OptionShape> shapes,
                      SplitArguments& split) {
  const std::string_view text = arguments[at];
  const Found found = findShort(shapes, text[1]);
  if (!found.found) return "unknown option " + quoted(text.substr(0, 2));
  const OptionShape& shape = shapes[found.row];
  if (shape.valueName.empty()) {
    // Text after a flag makes the whole argument unknown: "-hx" is reported as '-hx', not as -h
    // followed by -x.
    if (text.size() > 2) return "unknown option " + quoted(text);
    split.options.push_back({found.row, {}});
    return {};
  }
  if (text.size() > 2) {
    // Everything after the letter is the value, an equals sign too: "-o=x" gives "=x".
    split.options.push_back({found.row, std::string(text.substr(2))});
    return {};
  }
  if (at + 1 >= arguments.size()) {
    return "option " + quoted(text) + " needs a value (" + std::string(shape.valueName) + ")";
  }
  split.options.push_back({found.row, arguments[++at]});
  return {};
}

}  // namespace

std::variant<SplitArguments, UsageError> splitArguments(std::span<const char* const> arguments,
                                                        std::span<const OptionShape> shapes) {
  SplitArguments split;
  std::size_t at = 0;
  for (; at < arguments.size(); ++at) {
    const std::string_view text = arguments[at];
    if (text == "--") {
      // Steps over the "--" itself so it is not an operand. A second one is kept: "--", "--", "x"
      // leaves the operands "--" and "x".
      ++at;
      break;
    }
    // The length test comes first, so the empty string and "-" stop here and text[1] below is
    // within the text.
    if (text.size() < 2 || text[0] != '-') break;  // an operand, "-" included
    std::string error =
        text[1] == '-' ? takeLong(arguments, at, shapes, split) : takeShort(arguments, at, shapes, split);
    if (!error.empty()) return UsageError{std::move(error)};
  }
  for (; at < arguments.size(); ++at) split.operands.emplace_back(arguments[at]);
  return split;
}

std::string noOperands(const std::vector<std::string>& operands) {
  if (operands.empty()) return {};
  return "unexpected argument " + quoted(operands.front());
}

// The result is a view into argv, not a copy, so argv must outlive it.
std::span<const char* const> programArguments(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

std::string helpText(std::string_view program, std::string_view synopsis, std::string_view description,
                     std::span<const OptionShape> shapes) {
  std::string text = "Usage: " + std::string(program) + " " + std::string(synopsis) + "\n";
  text += description;
  text += "\n\nOptions:\n";
  for (const OptionShape& shape : shapes) {
    // An option without a short name gets six blanks, the width of "  -o, ", which lines up the
    // long names.
    std::string line = shape.shortName != 0 ? std::string("  -") + shape.shortName + ", " : std::string(6, ' ');
    line += "--" + std::string(shape.longName);
    if (!shape.valueName.empty()) line += "=" + std::string(shape.valueName);
    // Pads to column 24: "  -o, --output=FILE" is 19 characters and gets 5 blanks. A line longer
    // than 22 gets just two, which also keeps the unsigned subtraction from wrapping.
    line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string("  ");
    text += line + std::string(shape.help) + "\n";
  }
  text += "\nReport bugs to: " TUNEDECK_BUG_ADDRESS "\n";
  return text;
}

std::string versionText(std::string_view program) {
  return std::string(program) +
         " " TUNEDECK_VERSION
         "\n"
         "Copyright (C) " TUNEDECK_COPYRIGHT
         "\n"
         "License MIT (Expat): you are free to change and redistribute it; there is NO WARRANTY.\n";
}

std::string usageErrorText(std::string_view program, const UsageError& error) {
  const std::string name(program);
  return name + ": " + error.message + "\nTry '" + name + " --help' for more information.\n";
}

int printAnswer(std::string_view program, std::string_view text, bool toStandardError, int status) {
  std::FILE* stream = toStandardError ? stderr : stdout;
  // Cleared so that an error number left by earlier calls is not given as the cause of this
  // failure.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The write may only fill the stream's buffer, so a full disk can show up first at the flush;
  // both results are needed.
  const bool flushed = std::fflush(stream) == 0;
  // Help sent into a full disk or a closed pipe is a failure, not a success;
  // a usage error that standard error cannot take keeps its own status.
  if ((written && flushed) || toStandardError) return status;
  // Saved before fprintf, which may change errno itself.
  const int cause = errno;
  std::fprintf(stderr, "%.*s: write error%s%s\n", static_cast<int>(program.size()), program.data(),
               cause != 0 ? ": " : "", cause != 0 ? std::strerror(cause) : "");
  return 1;
}

}  // namespace tunedeck
