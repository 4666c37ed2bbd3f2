// crtmode on a pseudo-terminal: a cleared screen in default colours with the
// cursor home, "mode 80" run through the helper command folder; and the two
// helper commands themselves.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/program_paths.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::pty {
namespace {

namespace fs = std::filesystem;

constexpr milliseconds kTimeout{10'000};
// Erase the screen, home the cursor, stop its blinking, show it. It is matched against the very
// last bytes of the output, so one more byte written after it, even a newline, fails the check.
constexpr std::string_view kClearTail = "\x1b[2J\x1b[H\x1b[?12l\x1b[?25h";

// The test lives in <build>/tests, the program in <build>/bin.
fs::path builtCrtmode() { return (executableDirectory() / ".." / "bin" / "crtmode").lexically_normal(); }

// A program tree of its own: bin/crtmode and libexec/tunedeck/ with the
// crtmode.exe wrapper and a mode command that notes how it was called.
class ProgramTree {
 public:
  explicit ProgramTree(bool withMode = true) {
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the trees made within one process.
    root_ = fs::temp_directory_path() /
            ("tunedeck-crtmode-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(root_ / "bin");
    fs::create_directories(helpers());
    fs::copy_file(builtCrtmode(), root_ / "bin" / "crtmode");
    fs::copy_file(helperCommandDirectory() / "crtmode.exe", helpers() / "crtmode.exe");
    if (withMode) {
      std::ofstream mode(helpers() / "mode");
      // Each call appends its arguments, joined by spaces, as one line, so a log of "80\n80\n"
      // means two calls with 80. The log lies beside the script whatever the working folder is.
      // The echoed sentence shows up in the program's own output.
      mode << "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/mode.log\"\necho the mode command wrote this\n";
      mode.close();
      // A file written by a stream has no execute permission, and the shell could not run it as a
      // command without one.
      fs::permissions(helpers() / "mode", fs::perms::owner_all);
    }
  }
  // Tests declare the tree before the session, so the session is destroyed first and the folder
  // goes last.
  ~ProgramTree() { fs::remove_all(root_); }
  ProgramTree(const ProgramTree&) = delete;
  ProgramTree& operator=(const ProgramTree&) = delete;

  fs::path helpers() const { return root_ / "libexec" / "tunedeck"; }
  fs::path program() const { return root_ / "bin" / "crtmode"; }
  // Empty when mode never ran: the log does not exist then, and nothing is read from it.
  std::string modeLog() const {
    std::ifstream in(helpers() / "mode.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static inline int counter_ = 0;
  fs::path root_;
};

// Runs a command line without a terminal; gives its exit status and output.
std::pair<int, std::string> runPiped(const std::string& line) {
  // popen captures standard output only, so the shell joins standard error to it. The shell also
  // splits the line into arguments.
  FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
  std::string output;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  // A pipe that did not open leaves -1, which does not count as a normal exit, so -1 comes back
  // for it as it does for an end by signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void expectPlainClearedScreen(const PtySession& session) {
  for (int row = 1; row <= kRows; ++row)
    EXPECT_EQ(session.rowText(row).find_first_not_of(' '), std::string::npos) << row;
  // Two opposite corners and one cell between them stand for the whole screen. Colours must be the
  // terminal's defaults; an explicitly set black background would fail.
  for (const auto& [row, column] : {std::pair{1, 1}, std::pair{5, 10}, std::pair{25, 80}}) {
    const TerminalCell cell = session.cell(row, column);
    EXPECT_TRUE(cell.defaultForeground && cell.defaultBackground) << "cell " << row << "," << column;
    EXPECT_FALSE(cell.blink || cell.bold || cell.reverse);
  }
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_FALSE(session.alternateScreen()) << "crtmode runs on the primary screen";
  const std::string& output = session.output();
  // Guards the subtraction below, which would wrap round on a shorter output. A failure here
  // leaves only this helper, and the calling test goes on.
  ASSERT_GE(output.size(), kClearTail.size());
  EXPECT_EQ(output.substr(output.size() - kClearTail.size()), kClearTail) << "cursor home and shown last";
}

TEST(CrtmodeEndToEnd, LeavesAClearedScreenInDefaultColoursAfterWhatCameBefore) {
  ProgramTree tree;
  LaunchOptions options;
  // The argument after the -c script becomes the shell's $0, so the script starts crtmode on the
  // same terminal right after the leftovers.
  options.program = "/bin/sh";
  // Coloured, blinking text and a moved cursor, as a program might leave them.
  options.arguments = {"-c", "printf '\\033[5;31;44mleft over\\033[12;30H'; \"$0\"", tree.program().string()};
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
  expectPlainClearedScreen(session);
  EXPECT_EQ(tree.modeLog(), "80\n") << "\"mode 80\" ran once, from the helper folder";
  // The raw output has the sentence while the screen is blank, so the clearing came after mode had
  // run.
  EXPECT_NE(session.output().find("the mode command wrote this"), std::string::npos);
}

TEST(CrtmodeEndToEnd, RunTwiceThroughItsCommandLineGivesTheSameResult) {
  ProgramTree tree;
  // Both runs share one tree, so the log gathers a line from each.
  for (int run = 1; run <= 2; ++run) {
    LaunchOptions options;
    options.program = tree.helpers() / "crtmode.exe";
    PtySession session(options);
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0)) << "run " << run;
    expectPlainClearedScreen(session);
  }
  EXPECT_EQ(tree.modeLog(), "80\n80\n");
}

TEST(CrtmodeEndToEnd, AMissingModeCommandIsReportedByTheShellAndCrtmodeGoesOn) {
  ProgramTree tree(false);
  LaunchOptions options;
  options.program = tree.program();
  PtySession session(options);
  EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
  // Sought in the raw output, because the screen has been cleared by then.
  EXPECT_NE(session.output().find("not found"), std::string::npos) << session.output();
  expectPlainClearedScreen(session);
}

// Scripts pass it what the PC's command took: every argument but --help and
// --version is ignored, and the display is reset all the same.
TEST(CrtmodeEndToEnd, IgnoresEveryArgumentButHelpAndVersion) {
  // The last set holds a 40, yet the log must still read 80: arguments are not passed on to mode.
  const std::vector<std::vector<std::string>> ignored{{"80"}, {"foo", "bar"}, {"--bogus"}, {"-x", "--", "40"}};
  for (const std::vector<std::string>& arguments : ignored) {
    SCOPED_TRACE(arguments.front());
    ProgramTree tree;
    LaunchOptions options;
    options.program = tree.program();
    options.arguments = arguments;
    PtySession session(options);
    EXPECT_EQ(session.waitForExit(kTimeout), exitedWith(0));
    expectPlainClearedScreen(session);
    EXPECT_EQ(tree.modeLog(), "80\n");
  }
  const struct {
    const char* arguments;
    const char* output;  // what the first line starts with
  } answered[] = {{"--help", "Usage: crtmode"}, {"80 --version", "crtmode "}, {"-h foo", "Usage: crtmode"}};
  // The option is found behind another word, as in "80 --version", and in front of one, as in "-h
  // foo".
  for (const auto& c : answered) {
    ProgramTree tree;
    const auto [status, output] = runPiped(tree.program().string() + " " + c.arguments);
    EXPECT_EQ(status, 0) << c.arguments;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(output.rfind(c.output, 0), 0u) << c.arguments << ": " << output;
    EXPECT_EQ(tree.modeLog(), "") << c.arguments << ": answered without a reset";
  }
}

TEST(CrtmodeEndToEnd, WithoutATerminalWritesNoEscapeSequences) {
  ProgramTree tree;
  const auto [status, output] = runPiped(tree.program().string());
  EXPECT_EQ(status, 0);
  // Exact equality covers both streams: an escape sequence or a message on standard error would
  // fail it.
  EXPECT_EQ(output, "the mode command wrote this\n");
}

TEST(ModeCommand, AcceptsTheTwoFixedLinesAndNothingElse) {
  struct ModeCase {
    const char* arguments;
    int status;
    const char* output;
  };
  // Letter case and the spaces around "=" make no difference to the accepted line. A refused one
  // is repeated with its words joined by single spaces, so no arguments leave just the space after
  // the colon.
  const std::vector<ModeCase> cases{
      {"80", 0, ""},
      {"con rate = 32 delay = 1", 0, ""},
      {"CON RATE=32 DELAY=1", 0, ""},
      {"40", 1, "mode: unsupported setting: 40\n"},
      {"con rate = 1 delay = 4", 1, "mode: unsupported setting: con rate = 1 delay = 4\n"},
      {"", 1, "mode: unsupported setting: \n"},
  };
  for (const ModeCase& c : cases) {
    // Runs the built helper itself, not the logging script of a ProgramTree.
    const auto [status, output] = runPiped((helperCommandDirectory() / "mode").string() + " " + c.arguments);
    EXPECT_EQ(status, c.status) << c.arguments;
    EXPECT_EQ(output, c.output) << c.arguments;
  }
}

}  // namespace
}  // namespace tunedeck::pty
