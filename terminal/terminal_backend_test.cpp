/*
 * Runs the probe program on a pseudo-terminal and plays the terminal's part: a Probe answers the
 * start-up queries, expectReady waits for the first frame, and the test then sends keys or
 * signals. Results are read from outside the process, as output bytes, terminal modes and exit
 * status, so endings by a signal can be checked like normal ones. Modes and the last bytes of
 * output are compared after waitForExit or waitForStop, when the program has finished giving the
 * terminal back. The CommandRunner tests at the end need no terminal and call the command
 * functions inside the test process itself.
 */
#include "terminal/terminal_backend.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/program_paths.h"
#include "terminal/command_runner.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck {
namespace {

using pty::milliseconds;
using pty::PtySession;

// A ceiling for each wait, not an expected time. It has to stay well above the 150 ms the backend
// grants its start-up queries.
constexpr milliseconds kPatience{5'000};
constexpr std::string_view kEnter = "\x1b[?1049h";
// The same bytes as kLeaveScreenEnd in the backend, so the two change together. What may come
// before them, the CAN and the keyboard pop, is left out so that the tail fits with and without
// the keyboard protocol.
constexpr std::string_view kLeaveTail = "\x1b[0m\x1b[?7h\x1b[?12l\x1b[?25h\x1b[?1049l";
// An answer to the second query only. The backend then counts the terminal as answering but
// without the keyboard protocol, so keys are sent in their plain, older form.
constexpr std::string_view kDeviceAttributes = "\x1b[?62;22c";

// The probe must be built into the directory of the test executable.
std::string probePath() { return (executableDirectory() / "terminal_probe").string(); }

pty::LaunchOptions probeOptions(std::vector<std::string> arguments = {}) {
  pty::LaunchOptions options;
  options.program = probePath();
  options.arguments = std::move(arguments);
  // The tests play the terminal's part in the start-up queries.
  options.answerQueries = false;
  return options;
}

// Starts the probe and answers its start-up queries as a terminal would.
struct Probe {
  // The awaited bytes end the query string, so both queries are out before the answer goes in. An
  // empty answer plays a silent terminal. The check is an EXPECT because a constructor cannot use
  // the fatal ASSERT macros.
  explicit Probe(std::string_view answer = kDeviceAttributes, const pty::LaunchOptions& options = probeOptions())
      : session(options) {
    EXPECT_TRUE(session.waitForOutput("\x1b[c", 0, kPatience)) << "no start-up queries";
    session.send(answer);
  }
  // A failed ASSERT leaves only this function; the test that called it carries on.
  void expectReady() { ASSERT_TRUE(session.waitForOutput("READY", 0, kPatience)) << session.output(); }
  PtySession session;
};

// Whether the row shows exactly the text, blanks after it.
bool rowShows(const PtySession& session, int row, const std::string& text) {
  // The text may be at most kColumns long, or the unsigned subtraction wraps to a huge count of
  // blanks.
  return session.rowText(row) == text + std::string(kColumns - text.size(), ' ');
}

// Looks at the very end of the output, so anything printed after the screen was left makes it
// false. The length is compared first to keep the subtraction from wrapping.
bool endsWithLeave(const std::string& output) {
  return output.size() >= kLeaveTail.size() && output.substr(output.size() - kLeaveTail.size()) == kLeaveTail;
}

TEST(TerminalBackend, TakesTheTerminalOverAndGivesItBackOnEveryWayOut) {
  struct Ending {
    const char* name;
    std::function<void(PtySession&)> act;
    pty::ExitStatus status;
  };
  // Several endings look alike from outside but take different paths: the Ctrl-C byte is read as
  // input in raw mode and reaches interruptProgram, while a sent SIGINT reaches the fatal signal
  // handler. Both must end as killed by SIGINT.
  const std::vector<Ending> endings{
      {"return from main", [](PtySession& s) { s.send("q"); }, pty::exitedWith(0)},
      {"exit()", [](PtySession& s) { s.send("x"); }, pty::exitedWith(3)},
      {"error without handler", [](PtySession& s) { s.send("e"); }, pty::exitedWith(1)},
      {"Ctrl-C", [](PtySession& s) { s.send("\x03"); }, pty::killedBy(SIGINT)},
      {"SIGTERM", [](PtySession& s) { s.sendSignal(SIGTERM); }, pty::killedBy(SIGTERM)},
      {"SIGHUP", [](PtySession& s) { s.sendSignal(SIGHUP); }, pty::killedBy(SIGHUP)},
      {"SIGQUIT", [](PtySession& s) { s.sendSignal(SIGQUIT); }, pty::killedBy(SIGQUIT)},
      {"SIGINT", [](PtySession& s) { s.sendSignal(SIGINT); }, pty::killedBy(SIGINT)},
      {"crash", [](PtySession& s) { s.send("s"); }, pty::killedBy(SIGSEGV)},
      {"abort", [](PtySession& s) { s.send("a"); }, pty::killedBy(SIGABRT)},
      // Nobody's business but their default action ends the process.
      {"SIGUSR1", [](PtySession& s) { s.sendSignal(SIGUSR1); }, pty::killedBy(SIGUSR1)},
      {"SIGUSR2", [](PtySession& s) { s.sendSignal(SIGUSR2); }, pty::killedBy(SIGUSR2)},
      {"SIGALRM", [](PtySession& s) { s.sendSignal(SIGALRM); }, pty::killedBy(SIGALRM)},
      {"SIGVTALRM", [](PtySession& s) { s.sendSignal(SIGVTALRM); }, pty::killedBy(SIGVTALRM)},
      {"SIGXCPU", [](PtySession& s) { s.sendSignal(SIGXCPU); }, pty::killedBy(SIGXCPU)},
      {"SIGRTMIN+3", [](PtySession& s) { s.sendSignal(SIGRTMIN + 3); }, pty::killedBy(SIGRTMIN + 3)},
      // Ignored: a write into a pipe whose reader left fails instead.
      {"SIGPIPE",
       [](PtySession& s) {
         // The ignored signal ends nothing, so q has to follow. Exit status 0 instead of death by
         // SIGPIPE shows that it was ignored.
         s.sendSignal(SIGPIPE);
         s.send("q");
       },
       pty::exitedWith(0)},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    Probe probe;
    probe.expectReady();
    EXPECT_NE(probe.session.output().find(kEnter), std::string::npos);
    // Without this check the comparison after the exit would also pass for a program that never
    // changed the modes.
    EXPECT_FALSE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes())) << "not in raw mode";
    ending.act(probe.session);
    EXPECT_EQ(probe.session.waitForExit(kPatience), ending.status);
    EXPECT_TRUE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes()));
    const std::string& output = probe.session.output();
    // Status 1 marks the one ending that prints a message after leaving the screen, so here the
    // leave string cannot be last. The \r\n is a newline after the terminal's output processing,
    // which raw mode switches off: the modes must be back before the message is printed.
    if (ending.status == pty::exitedWith(1)) {
      const std::string message = "probe: Illegal function call\r\n";
      EXPECT_EQ(output.substr(output.size() - std::min(output.size(), message.size())), message);
      // If the leave string is missing, find returns npos, the largest value, and the comparison
      // fails as it should.
      EXPECT_TRUE(output.find(kLeaveTail) < output.find("probe: Illegal")) << "message before the screen was left";
    } else {
      EXPECT_TRUE(endsWithLeave(output)) << "ends with: "
                                         << output.substr(output.size() - std::min<std::size_t>(40, output.size()));
    }
    EXPECT_EQ(output.find("NOISE"), std::string::npos) << "standard error reached the screen";
  }
}

TEST(TerminalBackend, KeysArriveDecodedAndLoneEscAfterItsTimeout) {
  Probe probe;
  probe.expectReady();
  struct Typed {
    std::string bytes;
    std::string echo;
  };
  // The number after the dot goes up by one with each key, so an extra key decoded from one of the
  // sequences would show as a wrong number in the next echo.
  const std::vector<Typed> typed{
      {"\x1b[A", "KEY:00:48.1"}, {"\xc3\xa9", "KEY:82.2"}, {"\x7f", "KEY:08.3"}, {"\x1b", "KEY:1B.4"}};
  // Each echo is awaited before the next bytes are sent. This matters most for the lone Esc: a q
  // sent right behind it could be taken as part of the same escape sequence.
  for (const Typed& t : typed) {
    probe.session.send(t.bytes);
    EXPECT_TRUE(probe.session.waitUntil([&] { return rowShows(probe.session, 2, t.echo); }, kPatience)) << t.echo;
  }
  probe.session.send("q");
  EXPECT_TRUE(probe.session.waitForExit(kPatience));
}

TEST(TerminalBackend, KittyKeyboardFlagsArePushedWhereTheTerminalHasThem) {
  // The keyboard reply has to come before the device attributes, since the backend stops waiting
  // for answers once it has the latter.
  Probe probe("\x1b[?0u\x1b[?62;22c");
  probe.expectReady();
  EXPECT_NE(probe.session.output().find("\x1b[>31u"), std::string::npos);
  // Four events: left Shift pressed, left Shift released, a released (event type 3 is a release),
  // Esc pressed. Only the last is a key, so the count after the dot must be 1, not more.
  probe.session.send("\x1b[57441;2u\x1b[57441;1:3u\x1b[97;1:3u\x1b[27u");
  EXPECT_TRUE(probe.session.waitUntil([&] { return rowShows(probe.session, 2, "KEY:1B.1"); }, kPatience))
      << "lone Shift and releases must not be keys";
  // Taken before q is sent, so that the tail holds only what the program writes on its way out.
  const std::size_t from = probe.session.output().size();
  probe.session.send("\x1b[113;1;113u");  // q
  ASSERT_TRUE(probe.session.waitForExit(kPatience));
  const std::string tail = probe.session.output().substr(from);
  // The pop must stand directly before the leave string: the protocol keeps separate flags for the
  // alternate and the primary screen, so a pop after the switch would act on the wrong ones.
  EXPECT_NE(tail.find(std::string("\x1b[<u").append(kLeaveTail)), std::string::npos) << "flags popped before leaving";
}

// With no answer the backend gives up after its patience and goes on only if cursor addressing is
// known to be present. Reaching READY therefore covers that branch, and no keyboard flags may be
// pushed.
TEST(TerminalBackend, QueriesThatGoUnansweredDoNotHoldTheProgram) {
  Probe probe("");
  probe.expectReady();
  EXPECT_EQ(probe.session.output().find("\x1b[>31u"), std::string::npos);
  probe.session.send("q");
  EXPECT_TRUE(probe.session.waitForExit(kPatience));
}

TEST(TerminalBackend, CtrlZLeavesTheScreenAndFgRepaints) {
  Probe probe;
  probe.expectReady();
  // In raw mode this byte raises no signal; the decoder reports it and the backend stops itself.
  probe.session.send("\x1a");
  ASSERT_TRUE(probe.session.waitForStop(kPatience));
  EXPECT_TRUE(endsWithLeave(probe.session.output()));
  EXPECT_TRUE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes()));
  // READY and the entering sequence are already in the output from the start, so the searches
  // after the continue begin here.
  const std::size_t from = probe.session.output().size();
  ASSERT_TRUE(probe.session.continueProgram(kPatience));
  EXPECT_TRUE(probe.session.waitForOutput("READY", from, kPatience)) << "no repaint after fg";
  EXPECT_NE(probe.session.output().find(kEnter, from), std::string::npos);
  probe.session.send("q");
  EXPECT_TRUE(probe.session.waitForExit(kPatience));
}

TEST(TerminalBackend, ASmallTerminalShowsANoticeUntilItIsLargeEnough) {
  pty::LaunchOptions small = probeOptions();
  // One row too few, which is enough to bring up the notice.
  small.rows = 24;
  Probe probe(kDeviceAttributes, small);
  // "PROBE" is short enough for both sentences on one line.
  ASSERT_TRUE(probe.session.waitForOutput("this one is 80×24. Please enlarge it.", 0, kPatience))
      << probe.session.output();
  // The request to grow is written before the notice, so it is already there once the notice has
  // been seen. This terminal does not follow it, and the size changes only by the resize below.
  EXPECT_NE(probe.session.output().find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_EQ(probe.session.output().find("READY"), std::string::npos);
  probe.session.resize(25, 80);
  EXPECT_TRUE(probe.session.waitForOutput("READY", 0, kPatience));
  probe.session.send("q");
  EXPECT_TRUE(probe.session.waitForExit(kPatience));
}

TEST(TerminalBackend, ACommandGetsTheTerminalInNormalModeAndGivesItBack) {
  // The blank in ' icanon' matters: stty prints a mode that is off as -icanon, which the pattern
  // does not match. The echoed text marks the command's place in the output for the searches
  // below.
  Probe probe(kDeviceAttributes, probeOptions({"stty -a | grep -o ' icanon' ; echo from-the-shell"}));
  probe.expectReady();
  probe.session.send("c");
  ASSERT_TRUE(probe.session.waitForOutput("BACK", 0, kPatience)) << probe.session.output();
  const std::string& output = probe.session.output();
  const std::size_t shellText = output.find("from-the-shell");
  ASSERT_NE(shellText, std::string::npos);
  EXPECT_NE(output.find(" icanon"), std::string::npos) << "the command ran in raw mode";
  // rfind looks backwards from the command's text. A missing leave string gives npos, which is not
  // less than the position, so the check fails then too.
  EXPECT_LT(output.rfind(kLeaveTail, shellText), shellText) << "screen not left before the command";
  EXPECT_NE(output.find(kEnter, shellText), std::string::npos) << "screen not taken back";
  EXPECT_NE(output.find("READY", shellText), std::string::npos) << "no full repaint after the command";
  probe.session.send("q");
  EXPECT_TRUE(probe.session.waitForExit(kPatience));
}

// The process of the pid written into the file is gone: ended and collected.
bool processGone(const std::filesystem::path& pidFile) {
  std::ifstream in(pidFile);
  pid_t pid = 0;
  // Besides an unreadable file this turns away 0 and negative numbers, which kill would take as
  // process groups rather than one process.
  if (!(in >> pid) || pid <= 0) return false;
  for (int tries = 0; tries < 100; ++tries) {
    // Signal 0 only asks whether the process exists. An ended process that nobody has collected
    // still counts as existing, so ESRCH proves both. With 100 tries 20 ms apart the wait is about
    // 2 seconds.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    ::usleep(20'000);
  }
  return false;
}

TEST(TerminalBackend, SignalsThatEndTheProgramEndARunningCommandFirst) {
  struct Case {
    const char* name;
    int signal;
    const char* commandStart;  // before the command leaves the terminal raw and sleeps
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, ""},
      {"SIGHUP", SIGHUP, ""},
      // A command that ignores it is killed after a while.
      {"SIGTERM ignored by the command", SIGTERM, "trap '' TERM; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path pidFile =
        std::filesystem::temp_directory_path() / ("tunedeck-command-" + std::to_string(::getpid()));
    // exec keeps the shell's pid, so the number in the file is also that of sleep, and a signal
    // ignored by trap stays ignored across exec. RUNNING comes after the pid is written and the
    // modes are changed, so waiting for it guarantees both. The 60 seconds outlast kPatience: the
    // command cannot pass the test by ending on its own.
    const std::string command =
        std::string(c.commandStart) + "echo $$ > " + pidFile.string() + "; stty raw -echo; echo RUNNING; exec sleep 60";
    Probe probe(kDeviceAttributes, probeOptions({command}));
    probe.expectReady();
    probe.session.send("c");
    ASSERT_TRUE(probe.session.waitForOutput("RUNNING", 0, kPatience)) << probe.session.output();
    probe.session.sendSignal(c.signal);
    EXPECT_EQ(probe.session.waitForExit(kPatience), pty::killedBy(c.signal));
    EXPECT_TRUE(processGone(pidFile)) << "the command was left running";
    EXPECT_TRUE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes()));
    // The screen was already left once before RUNNING was printed, so this must be a second leave
    // string, written by restoreAfterCommand after the command was ended.
    EXPECT_TRUE(endsWithLeave(probe.session.output()));
    std::filesystem::remove(pidFile);
  }
}

TEST(TerminalBackend, CtrlZInACommandStopsTheProgramWithItAndFgGoesOnWithBoth) {
  Probe probe(kDeviceAttributes, probeOptions({"echo RUNNING; read line; echo GOT-$line"}));
  probe.expectReady();
  probe.session.send("c");
  ASSERT_TRUE(probe.session.waitForOutput("RUNNING", 0, kPatience)) << probe.session.output();
  // The command has the terminal in its normal modes: Ctrl-Z is a signal to its group.
  probe.session.send("\x1a");
  ASSERT_TRUE(probe.session.waitForStop(kPatience)) << "the program did not stop with its command";
  ASSERT_TRUE(probe.session.continueProgram(kPatience));
  // In the normal modes the terminal turns \r into the newline that ends the shell's read.
  probe.session.send("hello\r");
  ASSERT_TRUE(probe.session.waitForOutput("BACK", 0, kPatience)) << probe.session.output();
  EXPECT_NE(probe.session.output().find("GOT-hello"), std::string::npos) << "the command did not read the keys";
  probe.session.send("q");
  EXPECT_EQ(probe.session.waitForExit(kPatience), pty::exitedWith(0));
}

// Ctrl-\ typed without pause while a command starts and ends: in the moments
// the terminal is in its normal modes and the program has the foreground,
// each one is a SIGQUIT to the program. None ends it; raw mode comes back.
TEST(TerminalBackend, QuitKeysTypedAroundACommandDoNotEndTheProgram) {
  Probe probe(kDeviceAttributes, probeOptions({"true"}));
  probe.expectReady();
  constexpr int kRounds = 40;
  // Each round starts a command that ends at once and floods the terminal for 30 ms, then pauses
  // for 20 ms, so that the keys meet the changes of mode at many different moments.
  for (int round = 0; round < kRounds && probe.session.running(); ++round) {
    probe.session.send("c");
    const auto floodEnds = std::chrono::steady_clock::now() + milliseconds(30);
    while (std::chrono::steady_clock::now() < floodEnds) probe.session.send("\x1c");
    // The condition is never true, so this is simply a pause of the given length.
    probe.session.waitUntil([] { return false; }, milliseconds(20));
  }
  ASSERT_TRUE(probe.session.running()) << "ended: " << *probe.session.waitForExit(kPatience);
  EXPECT_NE(probe.session.output().find("BACK"), std::string::npos) << "no command ran";
  EXPECT_FALSE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes())) << "not raw again";
  // Taking the terminal back discards unread input. The pause lets the last command finish first,
  // or the q could be thrown away with the flood.
  probe.session.waitUntil([] { return false; }, milliseconds(100));
  probe.session.send("q");
  EXPECT_EQ(probe.session.waitForExit(kPatience), pty::exitedWith(0));
  EXPECT_TRUE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes()));
}

// Ctrl-\ typed without pause as the program ends another way: keys still on
// their way when the modes go back would each be a SIGQUIT to the program.
// None changes how it ends. Repeated, as the kernel takes keys in when it can.
TEST(TerminalBackend, QuitKeysTypedAsTheProgramEndsDoNotChangeHowItEnds) {
  struct Ending {
    const char* name;
    std::function<void(PtySession&)> act;
    pty::ExitStatus status;
  };
  const std::vector<Ending> endings{
      {"Ctrl-C", [](PtySession& s) { s.send("\x03"); }, pty::killedBy(SIGINT)},
      {"SIGTERM", [](PtySession& s) { s.sendSignal(SIGTERM); }, pty::killedBy(SIGTERM)},
      {"SIGHUP", [](PtySession& s) { s.sendSignal(SIGHUP); }, pty::killedBy(SIGHUP)},
      {"error without handler", [](PtySession& s) { s.send("e"); }, pty::exitedWith(1)},
  };
  constexpr int kRounds = 8;
  const std::string quitKeys(512, '\x1c');
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    for (int round = 0; round < kRounds; ++round) {
      Probe probe;
      probe.expectReady();
      // The ending comes first and the keys follow without a wait, so that they arrive while the
      // program is going down. A key that got through as a signal would show as killed by SIGQUIT.
      ending.act(probe.session);
      probe.session.offer(quitKeys);
      EXPECT_EQ(probe.session.waitForExit(kPatience), ending.status) << "round " << round;
      EXPECT_TRUE(pty::sameModes(probe.session.currentModes(), probe.session.originalModes())) << "round " << round;
    }
  }
}

TEST(TerminalBackend, WithoutATerminalSaysSoInOneLine) {
  // Standard error always reaches the pipe; input, then output, is no terminal.
  for (const char* redirect : {"< /dev/null 2>&1", "2>&1 > /dev/null"}) {
    // The shell applies redirections from left to right: in the second case standard error is
    // joined to the pipe before standard output goes to /dev/null, so the message still arrives
    // here.
    FILE* pipe = ::popen((probePath() + " " + redirect).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << redirect;
    // Comparing the whole output also shows that no escape sequence was written before the
    // refusal.
    EXPECT_EQ(output, "probe: standard input and output must be a terminal\n") << redirect;
  }
}

TEST(TerminalBackend, ATerminalThatCannotShowTheProgramIsLeftAsItWas) {
  struct Case {
    const char* term;
    const char* answer;  // nullptr: the queries are not even sent
    const char* named;   // how the line names it
  };
  const Case cases[] = {
      {"dumb", nullptr, "TERM=dumb"},
      {"", nullptr, "TERM is not set"},
      // Unknown to terminfo and silent: nothing says it understands the sequences.
      {"no-such-terminal-anywhere", "", "TERM=no-such-terminal-anywhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    pty::LaunchOptions options = probeOptions();
    options.environment.emplace_back("TERM", c.term);
    // A bare session instead of a Probe, because a Probe expects the queries and the first two
    // cases never send them.
    PtySession session(options);
    if (c.answer != nullptr) {
      EXPECT_TRUE(session.waitForOutput("\x1b[c", 0, kPatience)) << "no start-up queries";
      session.send(c.answer);
    }
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(1));
    std::string output = session.output();
    // Cuts the queries off the front: \x1b[?u is 4 bytes, so \x1b[c is found at 4 and 4 + 3 = 7
    // bytes go. Only the message may remain, since a refused terminal was never switched to the
    // program's screen and gets no leave string.
    if (c.answer != nullptr) output.erase(0, output.find("\x1b[c") + 3);
    EXPECT_EQ(output,
              std::string("probe: PROBE needs a terminal that understands VT/xterm sequences (") + c.named + ").\r\n");
    EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
  }
}

// The counterpart of the silent case above: with the same unknown TERM, an answer to the device
// attributes query alone is enough to be accepted.
TEST(TerminalBackend, AnUnknownTermThatAnswersTheQueriesIsShown) {
  pty::LaunchOptions options = probeOptions();
  options.environment.emplace_back("TERM", "no-such-terminal-anywhere");
  Probe probe(kDeviceAttributes, options);
  probe.expectReady();
  probe.session.send("q");
  EXPECT_EQ(probe.session.waitForExit(kPatience), pty::exitedWith(0));
}

TEST(CommandRunner, FindsTheHelperCommandsFirst) {
  EXPECT_EQ(commandSearchPath("/usr/bin:/bin"), helperCommandDirectory().string() + ":/usr/bin:/bin");
  // A null search path is replaced by a default list, still behind the helper directory.
  EXPECT_EQ(commandSearchPath(nullptr), helperCommandDirectory().string() + ":/usr/local/bin:/usr/bin:/bin");
}

TEST(CommandRunner, AShellThatCannotStartIsAnError) {
  EXPECT_EQ(runCommandLine("true", "/nonexistent/sh"), ErrorKind::IllegalFunctionCall);
  // Only a failure to start the shell counts as an error. Here, and for the unknown command below,
  // the shell starts and reports the failure through its own exit status.
  EXPECT_EQ(runCommandLine("exit 3"), std::nullopt) << "a failing command is not an error";
  EXPECT_EQ(runCommandLine("no-such-command-here 2>/dev/null"), std::nullopt);
  struct StartCase {
    int spawnResult;
    ErrorKind error;
  };
  for (const StartCase c :
       {StartCase{ENOMEM, ErrorKind::OutOfMemory}, StartCase{EAGAIN, ErrorKind::OutOfMemory},
        StartCase{ENOENT, ErrorKind::IllegalFunctionCall}, StartCase{EACCES, ErrorKind::IllegalFunctionCall}}) {
    // These start failures are hard to bring about on demand, so the mapping from errno value to
    // error is checked directly.
    EXPECT_EQ(commandStartError(c.spawnResult), c.error) << c.spawnResult;
  }
}

TEST(CommandRunner, TheCommandStartsWithDefaultSignals) {
  // A SIGINT the caller ignores must not stay ignored in the command.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal is inherited across exec, unlike a handler, so the command would start with
  // SIGINT ignored unless the runner resets it.
  sigaction(SIGINT, &ignore, &old);
  const std::filesystem::path mark =
      std::filesystem::temp_directory_path() / ("tunedeck-sig-" + std::to_string(getpid()));
  runCommandLine("grep '^SigIgn' /proc/self/status > " + mark.string());
  // Put back before any ASSERT can leave the test, so that later tests do not run with SIGINT
  // ignored.
  sigaction(SIGINT, &old, nullptr);
  std::ifstream in(mark);
  std::string line;
  std::getline(in, line);
  std::filesystem::remove(mark);
  // If the file was missing or empty the line is empty, and the test has to stop here: substr(7)
  // would throw on a shorter string.
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // A hex mask: bit 0 is signal 1.
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  // SIGINT is signal 2, so the mask tested is 1 << 1 = 2.
  EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
}

// $PPID is the parent of the command's shell, which is this test process, so both signals are sent
// to the caller while it waits for the command.
TEST(CommandRunner, TheCallerIgnoresInterruptsWhileTheCommandRuns) {
  // With the default action the test itself would die here.
  EXPECT_EQ(runCommandLine("kill -INT $PPID; kill -QUIT $PPID"), std::nullopt);
  struct sigaction now {};
  // With a null new action sigaction changes nothing and only reads the current one.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the caller's disposition is given back";
}

}  // namespace
}  // namespace tunedeck
