/*
 * Checks the option parser through a small sample program, whose table has the two shared rows, a
 * flag and an option with a value. A helper runs the full path from arguments through splitting,
 * the rows' own setters and the finishing step. One table of cases lists command lines that must
 * be understood, another those that must be refused with their exact message. The remaining tests
 * compare the help, version and error texts and the cutting off of the program name.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunedeck {
namespace {

// A small program's options: a flag, an option with a value, and its operands.
struct SampleOptions {
  // parseCommandLine needs a member of this name and type: it goes on taking options only while
  // the value is Run.
  CommandAction action = CommandAction::Run;
  bool loud = false;
  std::string output;
  std::vector<std::string> operands;
};

// The texts and the order of these rows are repeated in the expected help text further down, so a
// change here needs one there.
constexpr auto kSampleTable = std::to_array<OptionRow<SampleOptions>>({
    kHelpRow<SampleOptions>,
    kVersionRow<SampleOptions>,
    {{0, "loud", "", "play loud"},
     [](SampleOptions& o, std::string_view) {
       o.loud = true;
       return std::string();
     }},
    {{'o', "output", "FILE", "write FILE"},
     [](SampleOptions& o, std::string_view value) {
       o.output = std::string(value);
       // Refuses one particular value, which lets the tests tell an error raised by a row's setter
       // from one raised by the splitter.
       return value == "bad" ? std::string("no bad files") : std::string();
     }},
});

// As the finishing step this runs only when no option asked for help or version, so in those cases
// the operands stay empty.
std::string keepOperands(SampleOptions& options, const std::vector<std::string>& operands) {
  options.operands = operands;
  return {};
}

// The arguments may go away on return, since the options and the error hold their own strings.
std::variant<SampleOptions, UsageError> parse(std::vector<const char*> arguments) {
  return parseCommandLine(std::span<const char* const>(arguments), kSampleTable, &keepOperands);
}

TEST(CommandLine, OptionsBeforeTheOperands) {
  // The cases with help show the order of work. "-h song.sng" has no operands because the
  // finishing step is skipped, and "-h -o bad" gives help because the setters run in order and
  // stop after the first row that changes the action.
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    CommandAction action;
    bool loud;
    std::string output;
    std::vector<std::string> operands;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing", {}, CommandAction::Run, false, "", {}},
      {"operands only", {"my", "song.sng"}, CommandAction::Run, false, "", {"my", "song.sng"}},
      {"short with separate value", {"-o", "x.wav", "a"}, CommandAction::Run, false, "x.wav", {"a"}},
      {"short with attached value", {"-ox.wav", "a"}, CommandAction::Run, false, "x.wav", {"a"}},
      {"long with separate value", {"--output", "x.wav", "a"}, CommandAction::Run, false, "x.wav", {"a"}},
      {"long with equals", {"--output=x.wav", "a"}, CommandAction::Run, false, "x.wav", {"a"}},
      {"a value may start with a dash", {"-o", "-", "a"}, CommandAction::Run, false, "-", {"a"}},
      {"the first operand ends the options", {"a", "--loud", "-o"}, CommandAction::Run, false, "", {"a", "--loud", "-o"}},
      {"-- ends the options", {"--loud", "--", "-song.sng"}, CommandAction::Run, true, "", {"-song.sng"}},
      {"only the first -- is taken", {"--", "--", "x"}, CommandAction::Run, false, "", {"--", "x"}},
      {"a lone dash is an operand", {"-", "x"}, CommandAction::Run, false, "", {"-", "x"}},
      {"help", {"--help"}, CommandAction::ShowHelp, false, "", {}},
      {"short help", {"-h", "song.sng"}, CommandAction::ShowHelp, false, "", {}},
      {"version", {"--version"}, CommandAction::ShowVersion, false, "", {}},
      {"the first of help and version", {"--version", "--help"}, CommandAction::ShowVersion, false, "", {}},
      {"help before a bad value", {"-h", "-o", "bad"}, CommandAction::ShowHelp, false, "", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse(c.arguments);
    const SampleOptions* options = std::get_if<SampleOptions>(&parsed);
    // The message is evaluated only when the check fails, and then the variant does hold a
    // UsageError, so std::get does not throw.
    ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(options->action, c.action);
    EXPECT_EQ(options->loud, c.loud);
    EXPECT_EQ(options->output, c.output);
    EXPECT_EQ(options->operands, c.operands);
  }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> arguments;
    std::string message;
  };
  // The arguments are split in full before a setter runs, so "--help --nosuch" is an error
  // although help comes first. With "-o bad --help" the splitting succeeds, but the setter for -o
  // refuses its value before help is reached.
  const Case cases[] = {
      {{"--lound"}, "unknown option '--lound'"},
      {{"-x", "song.sng"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"--loud=yes"}, "option '--loud' takes no value"},
      {{"--help=me"}, "option '--help' takes no value"},
      {{"-o"}, "option '-o' needs a value (FILE)"},
      {{"--output"}, "option '--output' needs a value (FILE)"},
      {{"-o", "bad"}, "no bad files"},
      {{"-o", "bad", "--help"}, "no bad files"},
      {{"--help", "--nosuch"}, "unknown option '--nosuch'"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.arguments);
    const UsageError* error = std::get_if<UsageError>(&parsed);
    // Has to be an ASSERT, because the next line reads through the pointer.
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(CommandLine, HelpListsEveryRowAndErrorsPointToIt) {
  // The help texts start in the same column on all four rows: the 19 characters of "  -o,
  // --output=FILE" are followed by 5 blanks, and rows without a short name are indented by six.
  EXPECT_EQ(helpText("sample", "[OPTION]... SONG", "Plays a sample.", kSampleTable),
            "Usage: sample [OPTION]... SONG\n"
            "Plays a sample.\n"
            "\n"
            "Options:\n"
            "  -h, --help            show this help and exit\n"
            "      --version         show the version and exit\n"
            "      --loud            play loud\n"
            "  -o, --output=FILE     write FILE\n"
            "\n"
            "Report bugs to: tunedeck@example.org\n");
  EXPECT_EQ(usageErrorText("sample", UsageError{"unknown option '-x'"}),
            "sample: unknown option '-x'\nTry 'sample --help' for more information.\n");
  EXPECT_EQ(noOperands({}), "");
  // Only the first of several unexpected operands is named.
  EXPECT_EQ(noOperands({"extra", "more"}), "unexpected argument 'extra'");
}

TEST(CommandLine, ProgramArgumentsAreThoseAfterItsName) {
  const char* const argv[] = {"prog", "-h", "song"};
  // A count of 0 is tried as well as 1, since subtracting the program name from 0 would give a
  // length below zero.
  EXPECT_TRUE(programArguments(0, argv).empty());
  EXPECT_TRUE(programArguments(1, argv).empty());
  const std::span<const char* const> two = programArguments(3, argv);
  // Stops the test before the indexing below could read past the end of a shorter span.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_STREQ(two[0], "-h");
  EXPECT_STREQ(two[1], "song");
}

// The name and the project's version, then the copyright and the licence.
TEST(CommandLine, VersionIsTheProjectsWithItsCopyrightAndLicence) {
  const std::string text = versionText("sample");
  const std::size_t first = text.find('\n');
  // The cuts below rely on a line end having been found; npos plus 1 would wrap to 0 and compare
  // the whole text.
  ASSERT_NE(first, std::string::npos) << text;
  const std::string nameLine = text.substr(0, first);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the line. Just the major version is fixed, which leaves later 1.x versions passing.
  EXPECT_EQ(nameLine.rfind("sample 1.", 0), 0u) << text;
  // "sample " takes positions 0 to 6, so the search starts at the version's first character and
  // makes sure that nothing follows it after a blank.
  EXPECT_EQ(nameLine.find(' ', 7), std::string::npos) << text;
  EXPECT_EQ(text.substr(first + 1),
            "Copyright (C) 2026 The TUNEDECK authors\n"
            "License MIT (Expat): you are free to change and redistribute it; there is NO "
            "WARRANTY.\n");
}

}  // namespace
}  // namespace tunedeck
