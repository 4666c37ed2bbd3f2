// The built tunedeck under faults a terminal program meets: a terminal too
// small, a resize while it runs, the signals that end a program arriving in
// each activity, Ctrl-Z with a later fg, and Ctrl-C. After each, the terminal
// must be as it was and no song file half-written.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

namespace keys = pty::keys;

// A song long enough to be still playing whatever the test does meanwhile.
const std::string kLongSong = repeated("55,8,9\r\n", 200);
constexpr std::string_view kRecorded = "32.7,8,9\r\n36.7,8,9\r\n41.2,8,9\r\n";

enum class Activity { StartUpTune, Menu, Editor, Playback, Recording };

std::string activityName(Activity activity) {
  switch (activity) {
    case Activity::StartUpTune:
      return "StartUpTune";
    case Activity::Menu:
      return "Menu";
    case Activity::Editor:
      return "Editor";
    case Activity::Playback:
      return "Playback";
    case Activity::Recording:
      return "Recording";
  }
  return "?";
}

void PrintTo(Activity activity, std::ostream* out) { *out << activityName(activity); }

class FaultTest : public ProgramTest {
 protected:
  // Starts tunedeck and takes it from the menu into the activity, where it
  // is busy: an unsaved edit in the editor, a song playing, notes recorded.
  std::unique_ptr<PtySession> startIn(Activity activity) {
    writeFile("long.sng", kLongSong);
    if (activity == Activity::StartUpTune) {
      auto session = std::make_unique<PtySession>(program("tunedeck"));
      // The banner is drawn just before the tune starts.
      if (!session->waitForText(5, 21, "\u255A", kStartupPatience)) {
        ADD_FAILURE() << "no banner\n" << session->screenText();
        return nullptr;
      }
      return session;
    }
    auto session = startAtMenu();
    if (!session) return nullptr;
    bool there = true;
    switch (activity) {
      case Activity::StartUpTune:
      case Activity::Menu:
        break;
      case Activity::Editor:
        there = openFileNamePrompt(*session, "e");
        session->send(keys::kEnter);
        there = there && session->waitForText(2, 27, "Editing: default.sng", kPatience);
        session->send(keys::kRight);
        session->send("g");
        there = there && session->waitForText(4, 16, "~~ G ", kPatience);
        break;
      case Activity::Playback:
        there = openFileNamePrompt(*session, "p");
        session->send("long");
        session->send(keys::kEnter);
        there = there && session->waitForText(19, 22, " Now Playing File......", kPatience);
        break;
      case Activity::Recording:
        session->send("r");
        there = session->waitForText(14, 35, "Sustain OFF", kPatience);
        session->send("fgh");
        there = there &&
                session->waitUntil([&] { return session->cell(18, 33).foreground == programColour(14); }, kPatience);
        break;
    }
    if (!there) {
      ADD_FAILURE() << "did not reach " << activityName(activity) << "\n" << session->screenText();
      return nullptr;
    }
    return session;
  }

  // What the folder may hold after the program was ended in the activity.
  void expectNoHalfWrittenFile(Activity activity, const std::map<std::string, std::string>& before) {
    if (activity != Activity::Recording) {
      EXPECT_EQ(folderContents(), before) << "a song file changed";
      return;
    }
    // Each note's record goes out whole as the note is played.
    const std::string recorded = fileBytes("current.sng").value_or("<missing>");
    EXPECT_TRUE(wholeSongLines(recorded)) << recorded;
    EXPECT_TRUE(kRecorded.starts_with(recorded)) << recorded;
  }
};

// How a program is ended from outside, or by the user in raw mode.
struct Ending {
  const char* name;
  int signal;       // the signal it must die by
  bool typedCtrlC;  // byte 3 typed instead of the signal sent
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

const Ending kEndings[] = {
    {"SIGINT", SIGINT, false},   {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGQUIT", SIGQUIT, false},
    {"SIGSEGV", SIGSEGV, false}, {"SIGABRT", SIGABRT, false}, {"CtrlC", SIGINT, true},
};

class EndedBySignal : public FaultTest, public ::testing::WithParamInterface<std::tuple<Activity, Ending>> {};

TEST_P(EndedBySignal, GivesTheTerminalBackAndLeavesNoHalfWrittenFile) {
  const auto [activity, ending] = GetParam();
  auto session = startIn(activity);
  ASSERT_TRUE(session);
  const auto before = folderContents();
  ASSERT_FALSE(pty::sameModes(session->currentModes(), session->originalModes())) << "not in raw mode";

  if (ending.typedCtrlC) {
    session->send(keys::kCtrlC);
  } else {
    session->sendSignal(ending.signal);
  }
  const std::optional<pty::ExitStatus> status = session->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running\n" << session->screenText();
  EXPECT_TRUE(endedBy(*status, ending.signal)) << *status;
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes()));
  EXPECT_TRUE(endsWithTerminalReset(session->output())) << visibleTail(session->output());
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(session->cursorVisible());
  expectNoHalfWrittenFile(activity, before);
}

INSTANTIATE_TEST_SUITE_P(ActivitiesAndSignals, EndedBySignal,
                         ::testing::Combine(::testing::Values(Activity::StartUpTune, Activity::Menu, Activity::Editor,
                                                              Activity::Playback, Activity::Recording),
                                            ::testing::ValuesIn(kEndings)),
                         [](const ::testing::TestParamInfo<std::tuple<Activity, Ending>>& param) {
                           return activityName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
                         });

class EndedByHangUp : public FaultTest, public ::testing::WithParamInterface<Activity> {};

TEST_P(EndedByHangUp, EndsAndLeavesNoHalfWrittenFile) {
  const Activity activity = GetParam();
  auto session = startIn(activity);
  ASSERT_TRUE(session);
  const auto before = folderContents();
  session->hangUp();
  const std::optional<pty::ExitStatus> status = session->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after its terminal was closed";
  EXPECT_TRUE(endedBy(*status, SIGHUP)) << *status;
  expectNoHalfWrittenFile(activity, before);
}

INSTANTIATE_TEST_SUITE_P(Activities, EndedByHangUp,
                         ::testing::Values(Activity::Menu, Activity::Editor, Activity::Playback, Activity::Recording),
                         [](const ::testing::TestParamInfo<Activity>& param) { return activityName(param.param); });

// Whether a process of the group still runs; one that ended and waits to be
// collected by whoever adopted it does not count.
bool groupRuns(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    long processGroup = 0;
    if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z') return true;
  }
  return false;
}

// [I] runs the information program on the terminal, in single-key mode; a
// signal that ends tunedeck meanwhile ends the program first.
class EndedWhileAnOutsideProgramRuns : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndedWhileAnOutsideProgramRuns, EndsItAndGivesTheTerminalBack) {
  const int signal = GetParam();
  auto session = startAtMenu();
  ASSERT_TRUE(session);
  session->send("i");
  ASSERT_TRUE(session->waitForTextAnywhere("Press any key to return to TUNEDECK.", kPatience)) << session->screenText();
  const pid_t outsideGroup = ::tcgetpgrp(session->masterFd());
  ASSERT_GT(outsideGroup, 0);
  ASSERT_NE(outsideGroup, session->pid()) << "the outside program does not have the terminal";

  session->sendSignal(signal);
  const std::optional<pty::ExitStatus> status = session->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running\n" << session->screenText();
  EXPECT_TRUE(endedBy(*status, signal)) << *status;
  EXPECT_FALSE(groupRuns(outsideGroup)) << "the outside program was left running";
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes()));
  EXPECT_TRUE(endsWithTerminalReset(session->output())) << visibleTail(session->output());
  EXPECT_FALSE(session->alternateScreen());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileAnOutsideProgramRuns, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// How the program is stopped: Ctrl-Z typed (a byte in raw mode), or SIGTSTP from outside.
enum class Stop { CtrlZ, Sigtstp };

void PrintTo(Stop stop, std::ostream* out) { *out << (stop == Stop::CtrlZ ? "Ctrl-Z" : "SIGTSTP"); }

class Suspended : public FaultTest, public ::testing::WithParamInterface<std::tuple<Activity, Stop>> {};

TEST_P(Suspended, StopsWithTheTerminalRestoredAndRepaintsOnContinue) {
  const auto [activity, stop] = GetParam();
  auto session = startIn(activity);
  ASSERT_TRUE(session);
  const std::string screen = session->screenText();
  const std::size_t beforeStop = session->output().size();

  if (stop == Stop::CtrlZ) {
    session->send(keys::kCtrlZ);
  } else {
    session->sendSignal(SIGTSTP);
  }
  ASSERT_TRUE(session->waitForStop(kPatience)) << session->screenText();
  EXPECT_EQ(session->stopSignal(), SIGTSTP);
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes())) << "modes while stopped";
  EXPECT_TRUE(endsWithTerminalReset(session->output().substr(beforeStop))) << visibleTail(session->output());
  EXPECT_FALSE(session->alternateScreen());
  EXPECT_TRUE(session->cursorVisible());

  // Entering the alternate screen again clears it: what shows is repainted.
  const std::size_t beforeContinue = session->output().size();
  ASSERT_TRUE(session->continueProgram());
  ASSERT_TRUE(
      session->waitUntil([&] { return session->alternateScreen() && session->screenText() == screen; }, kPatience))
      << "expected\n"
      << screen << "shown\n"
      << session->screenText();
  EXPECT_GT(session->output().size(), beforeContinue);
  EXPECT_FALSE(session->stopped()) << "stopped again by signal " << session->stopSignal();
  EXPECT_FALSE(session->cursorVisible());
  EXPECT_FALSE(pty::sameModes(session->currentModes(), session->originalModes())) << "raw mode again";

  // It still takes keys: out of the activity and the program.
  if (activity != Activity::Menu) {
    session->send(keys::kEscape);
    // The editor's change is not saved: Esc asks, and Esc again leaves.
    if (activity == Activity::Editor) {
      ASSERT_TRUE(session->waitForText(21, 5, " Unsaved changes:", kPatience)) << session->screenText();
      session->send(keys::kEscape);
    }
    ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  }
  session->send(keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
  EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes()));
}

INSTANTIATE_TEST_SUITE_P(ActivitiesAndStops, Suspended,
                         ::testing::Combine(::testing::Values(Activity::Menu, Activity::Editor, Activity::Playback),
                                            ::testing::Values(Stop::CtrlZ, Stop::Sigtstp)),
                         [](const ::testing::TestParamInfo<std::tuple<Activity, Stop>>& param) {
                           return activityName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) == Stop::CtrlZ ? "_CtrlZ" : "_SIGTSTP");
                         });

// Ctrl-Z under a parent in the same job (make run, a script): the parent
// stops too, so the shell that runs the job sees it stopped and gives its
// prompt back; fg continues them all, the screen repainted, and the parent
// goes on after the program's end.
TEST_F(FaultTest, CtrlZUnderAParentStopsTheWholeJob) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    std::string_view ready;  // what the screen shows once the program is where Ctrl-Z is typed
    std::string_view keys;   // typed to get there, after the Main menu for tunedeck
    std::string_view end;    // typed to end the program
    // A helper stops in its own modes, which the shell replaces with its own.
    bool originalModesWhileStopped = true;
  };
  const Case cases[] = {
      {"tunedeck at the Main menu", "tunedeck", {}, "[ESC] to exit", "", keys::kEscape},
      {"tunedeck in the information page", "tunedeck", {}, "Press any key to return to TUNEDECK.", "i", "x", false},
      {"tunerun playing", "tunerun", {"long.sng"}, "", "", "x"},
  };
  writeFile("long.sng", kLongSong);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchOptions options = program(c.program);
    options.arguments = {"-c", "\"$@\"; echo PARENT-GOES-ON", "sh", options.program.string()};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    options.program = "/bin/sh";
    PtySession session(options);
    if (std::string_view(c.program) == "tunedeck") {
      ASSERT_TRUE(waitForMenu(session, kStartupPatience)) << session.screenText();
    } else {
      ASSERT_TRUE(session.waitUntil([&] { return session.alternateScreen(); }, kPatience)) << session.screenText();
    }
    session.send(c.keys);
    ASSERT_TRUE(session.waitForTextAnywhere(c.ready, kPatience)) << session.screenText();
    const std::string screen = session.screenText();
    const termios programModes = session.currentModes();

    session.send(keys::kCtrlZ);
    ASSERT_TRUE(session.waitForStop(kPatience)) << "the parent did not stop\n" << session.screenText();
    if (c.originalModesWhileStopped) {
      EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes())) << "modes while stopped";
    }
    const std::size_t beforeContinue = session.output().size();
    ASSERT_TRUE(session.continueProgram());
    // A key counts once the program has taken the terminal back: it drops
    // what was typed before, then draws its screen anew. tunerun's blank
    // screen looks the same all along, so there the new frame after the
    // screen was entered again tells it.
    const auto takenBack = [&] {
      if (session.screenText() != screen || !pty::sameModes(session.currentModes(), programModes)) return false;
      if (std::string_view(c.program) != "tunerun") return true;
      const std::string since = session.output().substr(beforeContinue);
      const std::size_t entered = since.find("\x1b[?1049h");
      return entered != std::string::npos && since.find("\x1b[?2026l", entered) != std::string::npos;
    };
    ASSERT_TRUE(session.waitUntil(takenBack, kPatience)) << "expected\n" << screen << "shown\n" << session.screenText();

    session.send(c.end);
    if (std::string_view(c.program) == "tunedeck" && c.end != keys::kEscape) {
      ASSERT_TRUE(waitForMenu(session)) << session.screenText();
      session.send(keys::kEscape);
    }
    EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0)) << session.screenText();
    EXPECT_NE(session.output().find("PARENT-GOES-ON"), std::string::npos);
    EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
  }
}

// Random bytes typed at the Main menu, fast, as a stuck key or a cat on the
// keyboard would: they reach every activity, the helpers and the exit, with
// Ctrl-Z (continued as fg does), Ctrl-\ and Esc among them. Whatever comes,
// the program keeps running or ends cleanly (exit status 0 after Esc, or
// SIGINT after Ctrl-C), and the terminal's modes are as they were. Bounded in bytes and
// time; each case has its own seed, so a failure repeats.
// A last burst of Ctrl-\ is still on its way when SIGTERM comes: a key the
// kernel takes in only after the modes are back must not end the program by
// SIGQUIT.
TEST_F(FaultTest, RandomBytesTypedAtTheMainMenuNeverLeaveTheTerminalBroken) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    bool withCtrlC;  // Ctrl-C ends the program at once: without it the bytes reach further
  };
  const Case cases[] = {
      {"every byte", 27, true},
      {"every byte but Ctrl-C", 10, false},
      {"every byte but Ctrl-C, another seed", 2027, false},
  };
  constexpr std::size_t kBytes = 200'000;
  constexpr std::size_t kChunk = 64;
  constexpr milliseconds kTypingTime{6'000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = startAtMenu();
    ASSERT_TRUE(session);
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto typingEnds = std::chrono::steady_clock::now() + kTypingTime;
    std::size_t typed = 0;
    std::string chunk;
    while (typed < kBytes && std::chrono::steady_clock::now() < typingEnds && session->running()) {
      if (session->stopped()) {
        ASSERT_TRUE(session->continueProgram()) << "not continued after Ctrl-Z";
      }
      while (chunk.size() < kChunk) {
        const char b = static_cast<char>(byte(random));
        if (c.withCtrlC || b != '\x03') chunk += b;
      }
      // As fast as the terminal takes them; its output is read meanwhile.
      const std::size_t taken = session->offer(chunk);
      chunk.erase(0, taken);
      typed += taken;
      session->waitUntil([] { return false; }, milliseconds(1));
    }
    // Still running: it ends as it does on SIGTERM (acted on when a stop is
    // continued), with quit keys typed just before.
    session->offer(std::string(kChunk, '\x1c'));
    session->sendSignal(SIGTERM);
    std::optional<pty::ExitStatus> status;
    for (int wait = 0; wait < 10 && !status; ++wait) {
      if (session->stopped()) session->continueProgram();
      status = session->waitForExit(milliseconds(1'000));
    }
    ASSERT_TRUE(status) << "does not end on SIGTERM after " << typed << " bytes\n" << session->screenText();
    EXPECT_TRUE(*status == pty::exitedWith(0) || endedBy(*status, SIGINT) || endedBy(*status, SIGTERM))
        << "ended by " << *status << " after " << typed << " bytes";
    // Only the modes: bytes still on their way when the program ended are
    // echoed by the terminal afterwards and may draw anything, even switch
    // the emulator's screen.
    EXPECT_TRUE(pty::sameModes(session->currentModes(), session->originalModes())) << "after " << typed << " bytes";
  }
}

TEST_F(FaultTest, StoppedFromOutsideTakesTheTerminalBackOnContinue) {
  auto session = startIn(Activity::Editor);
  ASSERT_TRUE(session);
  const std::string screen = session->screenText();
  // SIGSTOP cannot be caught: the shell takes the terminal as the program left it.
  session->sendSignal(SIGSTOP);
  ASSERT_TRUE(session->waitForStop(kPatience));
  session->setModes(session->originalModes());
  session->writeToTerminal("\x1b[0m\x1b[2J\x1b[H[1]+  Stopped  tunedeck\r\n$ fg\r\n");
  ASSERT_TRUE(session->waitForText(1, 1, "[1]+  Stopped", kPatience)) << session->screenText();

  ASSERT_TRUE(session->continueProgram());
  // Raw mode again before the key is typed: one typed earlier would wait for a line end.
  ASSERT_TRUE(session->waitUntil(
      [&] {
        return session->screenText() == screen && !pty::sameModes(session->currentModes(), session->originalModes());
      },
      kPatience))
      << "expected\n"
      << screen << "shown\n"
      << session->screenText()
      << "raw mode again: " << !pty::sameModes(session->currentModes(), session->originalModes());
  session->send("a");
  ASSERT_TRUE(session->waitForText(4, 16, "~~ A ", kPatience)) << "keys act again\n" << session->screenText();
}

TEST_F(FaultTest, CtrlCAtTheSmallTerminalNoticeEndsCleanly) {
  LaunchOptions options = program("tunedeck");
  options.rows = 24;
  PtySession session(options);
  ASSERT_TRUE(session.waitForText(1, 1, "TUNEDECK needs a terminal", kPatience)) << session.screenText();
  session.send("e");
  session.send(keys::kCtrlC);
  const std::optional<pty::ExitStatus> status = session.waitForExit(kPatience);
  ASSERT_TRUE(status) << session.screenText();
  EXPECT_TRUE(endedBy(*status, SIGINT)) << *status;
  EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
  EXPECT_TRUE(endsWithTerminalReset(session.output())) << visibleTail(session.output());
  EXPECT_TRUE(folderContents().empty());
}

TEST_F(FaultTest, SmallTerminalShowsWhatIsNeededAndWaitsUntilItIsLargeEnough) {
  LaunchOptions options = program("tunedeck");
  options.rows = 24;
  PtySession session(options);
  ASSERT_TRUE(
      session.waitForText(1, 1, "TUNEDECK needs a terminal of at least 80\u00D725; this one is 80\u00D724.", kPatience))
      << session.screenText();
  EXPECT_TRUE(session.rowContains(2, "Please enlarge it.")) << "a sentence of its own";
  // Longer than the start-up tune: the notice stays and nothing else is drawn.
  EXPECT_FALSE(session.waitUntil([&] { return menuShown(session); }, milliseconds(8'000)));
  EXPECT_TRUE(session.running());
  EXPECT_TRUE(session.rowContains(1, "TUNEDECK needs a terminal"));

  session.resize(25, 80);
  ASSERT_TRUE(waitForMenu(session, kStartupPatience)) << session.screenText();
  EXPECT_EQ(session.rowText(1), frameBorder());
  EXPECT_EQ(session.rowText(2), framePattern(1, 80));
  EXPECT_EQ(session.rowText(24), framePattern(1, 80));
  EXPECT_TRUE(session.rowContains(25, "(C) 2026 The TUNEDECK authors"));
  EXPECT_EQ(session.rowText(11, 9, 71), repeated("\u2588", 63));
  session.send(keys::kEscape);
  EXPECT_EQ(session.waitForExit(kPatience), pty::exitedWith(0));
  EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
}

TEST_F(FaultTest, ResizeWhileRunningRepaintsTheWholeScreen) {
  auto session = startIn(Activity::Editor);
  ASSERT_TRUE(session);
  const std::string screen = session->screenText();

  // Shrinking shows the notice over everything; growing back must repaint it all.
  session->resize(24, 80);
  ASSERT_TRUE(session->waitForText(1, 1, "TUNEDECK needs a terminal", kPatience)) << session->screenText();
  session->resize(25, 80);
  ASSERT_TRUE(session->waitUntil([&] { return session->screenText() == screen; }, kPatience)) << "expected\n"
                                                                                              << screen << "shown\n"
                                                                                              << session->screenText();

  // A larger terminal shows the grid in its middle: 30×100, two rows and ten columns in.
  session->resize(30, 100);
  session->send(keys::kLeft);
  session->send("a");
  ASSERT_TRUE(session->waitForText(6, 26, "A  G ", kPatience)) << session->screenText();
  EXPECT_EQ(session->rowText(4, 37, 55), "Editing: default.sn");
  EXPECT_EQ(session->rowText(1, 1, 100), std::string(100, ' '));
  EXPECT_EQ(session->rowText(6, 1, 10), std::string(10, ' '));
  session->send(keys::kEscape);
  ASSERT_TRUE(session->waitForText(23, 15, " Unsaved changes:", kPatience)) << session->screenText();
  session->send(keys::kEscape);
  session->resize(25, 80);
  ASSERT_TRUE(waitForMenu(*session)) << session->screenText();
  EXPECT_EQ(fileBytes("default.sng"), repeated("0,8,9\r\n", 100)) << "leaving with Esc saved nothing";
}

}  // namespace
}  // namespace tunedeck::e2e
