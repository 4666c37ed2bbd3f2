#pragma once
// Command-line options as a table: each program lists its options as rows
// (short and long name, value, help line, what taking it does), and one pure
// parser turns the arguments into that program's options or a usage error.
// Options come before the operands: the first operand, a lone "-" or "--"
// ends them, so a song name that starts with "-" can follow "--".

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tunedeck {

// The exit status of a command line that could not be understood.
inline constexpr int kUsageErrorStatus = 2;

// What the command line asks for besides the program's own work.
enum class CommandAction { Run, ShowHelp, ShowVersion };

struct OptionShape {
  char shortName = 0;          // 0 when the option has only its long name
  std::string_view longName;   // without the leading "--"
  std::string_view valueName;  // "" for an option without value, else shown in the help: FILE, N
  std::string_view help;       // one line for --help
};

struct UsageError {
  std::string message;  // without the program's name: "unknown option '--x'"
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// The arguments split by the table: each option met (its row and value) in
// order, and the operands after them.
struct SplitArguments {
  struct Taken {
    std::size_t row = 0;
    std::string value;
  };
  std::vector<Taken> options;
  std::vector<std::string> operands;
};

std::variant<SplitArguments, UsageError> splitArguments(std::span<const char* const> arguments,
                                                        std::span<const OptionShape> shapes);

// One row of a program's table: its shape and how it sets the program's options.
// `take` returns "" or the usage error's message.
template <typename Options>
struct OptionRow {
  OptionShape shape;
  std::string (*take)(Options& options, std::string_view value);
};

// Rows every program has; Options needs a member `CommandAction action`.
template <typename Options>
constexpr OptionRow<Options> kHelpRow{{'h', "help", "", "show this help and exit"}, [](Options& o, std::string_view) {
                                        o.action = CommandAction::ShowHelp;
                                        return std::string();
                                      }};
template <typename Options>
constexpr OptionRow<Options> kVersionRow{{0, "version", "", "show the version and exit"},
                                         [](Options& o, std::string_view) {
                                           o.action = CommandAction::ShowVersion;
                                           return std::string();
                                         }};

// `finish` gets the operands once every option is taken, checks what the
// options mean together, and returns "" or the usage error's message. The
// options start from `start`, which the arguments then change (a program's
// preferences, which its command line overrides).
template <typename Options>
using FinishOptions = std::string (*)(Options& options, const std::vector<std::string>& operands);

template <typename Options, std::size_t N>
std::variant<Options, UsageError> parseCommandLine(std::span<const char* const> arguments,
                                                   const std::array<OptionRow<Options>, N>& table,
                                                   FinishOptions<Options> finish, Options start = {}) {
  std::array<OptionShape, N> shapes;
  for (std::size_t i = 0; i < N; ++i) shapes[i] = table[i].shape;
  auto split = splitArguments(arguments, shapes);
  if (auto* error = std::get_if<UsageError>(&split)) return *error;
  const SplitArguments& parts = std::get<SplitArguments>(split);
  Options options = std::move(start);
  for (const SplitArguments::Taken& taken : parts.options) {
    std::string error = table[taken.row].take(options, taken.value);
    if (!error.empty()) return UsageError{std::move(error)};
    // Help and version answer at once, whatever follows them.
    if (options.action != CommandAction::Run) return options;
  }
  std::string error = finish(options, parts.operands);
  if (!error.empty()) return UsageError{std::move(error)};
  return options;
}

// Finishes a program that takes no operands.
std::string noOperands(const std::vector<std::string>& operands);

// The arguments after the program's own name: none where argv holds only
// the name, or nothing at all.
std::span<const char* const> programArguments(int argc, const char* const* argv);

// The --help text: the synopsis line, the description, a line per option,
// and last where to report bugs.
std::string helpText(std::string_view program, std::string_view synopsis, std::string_view description,
                     std::span<const OptionShape> shapes);

template <typename Options, std::size_t N>
std::string helpText(std::string_view program, std::string_view synopsis, std::string_view description,
                     const std::array<OptionRow<Options>, N>& table) {
  std::array<OptionShape, N> shapes;
  for (std::size_t i = 0; i < N; ++i) shapes[i] = table[i].shape;
  return helpText(program, synopsis, description, shapes);
}

// "<program> <version>", then the copyright and the licence, a line each;
// the version is the build's.
std::string versionText(std::string_view program);

// The two lines a usage error prints on standard error.
std::string usageErrorText(std::string_view program, const UsageError& error);

// Answers help, version and usage errors on standard output or error and
// returns the exit status; returns -1 when the program is to run.
template <typename Options>
int answerCommandLine(std::string_view program, const std::variant<Options, UsageError>& parsed,
                      const std::string& help);
// Output that cannot be written (a full disk, a closed pipe) is one line on
// standard error and status 1.
int printAnswer(std::string_view program, std::string_view text, bool toStandardError, int status);

template <typename Options>
int answerCommandLine(std::string_view program, const std::variant<Options, UsageError>& parsed,
                      const std::string& help) {
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    return printAnswer(program, usageErrorText(program, *error), true, kUsageErrorStatus);
  }
  switch (std::get<Options>(parsed).action) {
    case CommandAction::ShowHelp:
      return printAnswer(program, help, false, 0);
    case CommandAction::ShowVersion:
      return printAnswer(program, versionText(program), false, 0);
    case CommandAction::Run:
      break;
  }
  return -1;
}

}  // namespace tunedeck
