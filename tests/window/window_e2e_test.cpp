// The built programs in their own window on a private X server: the pixels
// read back are the terminal's cells of the same run drawn in the VGA font
// with the same colours; keys typed through XTest reach the program as a
// terminal's do; an outside program is drawn in the window; closing the
// window ends the program with status 0; waiting costs no processor time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/window/window_screen.h"
#include "tests/window/x_session.h"

namespace tunedeck::xtest {
namespace {

using e2e::kPatience;
using e2e::kStartupPatience;
using e2e::processorSeconds;
using pty::PtySession;
using Clock = std::chrono::steady_clock;

// The window opens at twice the grid's size on a 1920x1200 display.
constexpr Placement kOpening{2, 0, 0};
// The Main menu's first line, as code page 437 bytes.
const std::string kMenuLine = "\xBA  [A]udition     [P]layback     \xBA";

class WindowTest : public e2e::ProgramTest {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->started()) GTEST_SKIP() << "no X server: " << server_->why();
    ProgramTest::SetUp();
  }

  std::unique_ptr<WindowProgram> start(const std::string& name, std::vector<std::string> arguments = {}) const {
    auto program = std::make_unique<WindowProgram>(*server_, pty::builtProgram(name), std::move(arguments), folder_);
    if (!program->waitForWindow(kPatience)) {
      ADD_FAILURE() << name << " opened no window\n" << program->log();
      return nullptr;
    }
    return program;
  }

  // tunedeck without a terminal, which opens its window by itself, at its Main menu.
  std::unique_ptr<WindowProgram> startAtMenu() const {
    auto program = start("tunedeck");
    if (program && !waitForText(*program, kMenuLine, kStartupPatience)) {
      ADD_FAILURE() << "no Main menu in the window\n" << program->log();
      return nullptr;
    }
    return program;
  }

  static bool waitForText(WindowProgram& program, const std::string& text, milliseconds timeout) {
    const auto giveUp = Clock::now() + timeout;
    do {
      if (showsText(program.picture(), text, kOpening)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    } while (Clock::now() < giveUp && program.running());
    return false;
  }

  // Waits until the window shows what the terminal shows. Both blink on the
  // same clock, so a blinking cell agrees as soon as both have drawn it.
  static ::testing::AssertionResult sameScreens(WindowProgram& window, PtySession& terminal,
                                                Placement placement = kOpening) {
    const auto giveUp = Clock::now() + kPatience;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    do {
      terminal.waitUntil([] { return false; }, milliseconds(30));
      result = showsTheCellsOf(window.picture(), terminal, placement);
      if (result) return result;
    } while (Clock::now() < giveUp);
    return result;
  }

  static XServer* server_;
};

XServer* WindowTest::server_ = nullptr;

TEST_F(WindowTest, ShowsTheStartUpKeyboardAndEditorScreensAsTheTerminalDoes) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  const Picture opened = window->picture();
  EXPECT_EQ(opened.width, 1280);
  EXPECT_EQ(opened.height, 800);
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "start-up screen";

  window->tap("a");
  terminal->send("a");
  ASSERT_TRUE(waitForText(*window, "Press (Q) to quit this mode", kPatience));
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "keyboard screen";

  window->tap("q");
  terminal->send("q");
  ASSERT_TRUE(waitForText(*window, kMenuLine, kPatience));
  ASSERT_TRUE(e2e::waitForMenu(*terminal));
  window->tap("e");
  window->type("odejoy");
  window->tap("Return");
  ASSERT_TRUE(e2e::openFileNamePrompt(*terminal, "e"));
  terminal->send("odejoy\r");
  ASSERT_TRUE(waitForText(*window, "Editing: odejoy.sng", kPatience));
  ASSERT_TRUE(terminal->waitForTextAnywhere("Editing: odejoy.sng", kPatience));
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "editor screen";
}

// Letters typed once show once (a release never counts as a key), an arrow
// acts once, Esc acts at once.
TEST_F(WindowTest, KeysReachTheProgramAsTheTerminalsDo) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);

  window->tap("p");
  ASSERT_TRUE(e2e::openFileNamePrompt(*terminal, "p"));
  ASSERT_TRUE(waitForText(*window, " Enter file name to Play:", kPatience));
  window->type("tw");
  terminal->send("tw");
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "typed letters";

  window->tap("Down");
  terminal->send(pty::keys::kDown);
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "one step down the list";

  const auto escAt = Clock::now();
  window->tap("Escape");
  ASSERT_TRUE(waitForText(*window, kMenuLine, kPatience));
  const auto escTook = std::chrono::duration_cast<milliseconds>(Clock::now() - escAt);
  std::printf("Esc to the Main menu in the window: %lld ms\n", static_cast<long long>(escTook.count()));
  terminal->send(pty::keys::kEscape);
  ASSERT_TRUE(e2e::waitForMenu(*terminal));
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "back at the Main menu";
}

// The same keys, by place, record the same song on a US and a French
// (AZERTY) layout: the window reads each key's place from its scan code.
TEST_F(WindowTest, TheInstrumentPlaysTheKeysByTheirPlacesOnEveryLayout) {
  // X key codes of the places where a US keyboard has F, ; (AZERTY m), 4
  // (AZERTY '), F again and Q (AZERTY a): C, B, eighth notes from here, C, leave.
  static constexpr std::array kPlaces{41, 47, 13, 41, 24};
  const auto record = [this](const std::string& layout) -> std::optional<std::string> {
    if (!server_->setLayout(layout)) return std::nullopt;
    const std::filesystem::path folder = folder_ / layout;
    std::filesystem::create_directories(folder);
    WindowProgram window(*server_, pty::builtProgram("tunedeck"), {"--window"}, folder);
    if (!window.waitForWindow(kPatience) || !waitForText(window, kMenuLine, kStartupPatience)) return std::nullopt;
    window.tap("r");  // the menu reads characters: r is r on both layouts
    if (!waitForText(window, "Press (Q) to quit this mode", kPatience)) return std::nullopt;
    for (const int place : kPlaces) window.tapKeyCode(place);
    if (!waitForText(window, kMenuLine, kPatience)) return std::nullopt;
    std::ifstream in(folder / "current.sng", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::optional<std::string> us = record("us");
  const std::optional<std::string> french = record("fr");
  server_->setLayout("us");
  ASSERT_TRUE(us) << "the US run";
  ASSERT_TRUE(french) << "the French run (is setxkbmap there?)";
  EXPECT_EQ(std::count(us->begin(), us->end(), '\n'), 3) << *us;
  EXPECT_EQ(*french, *us);
}

// tunerun's error screen waits for any key: Shift alone ends it as it goes
// down, while it is still held.
TEST_F(WindowTest, ALoneShiftGoingDownEndsTheWaitForAKey) {
  auto window = start("tunerun", {"--window", "nosuch.sng"});
  ASSERT_TRUE(window);
  ASSERT_TRUE(waitForText(*window, "TUNEDECK", kPatience)) << window->log();
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(window->running()) << "it waits for a key";
  window->press("Shift_L");
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  window->release("Shift_L");
  ASSERT_TRUE(status) << "Shift did not end the wait";
  EXPECT_EQ(*status, pty::exitedWith(1)) << window->log();
}

// tunerun in its window: a blank screen while the song plays, any key stops it.
TEST_F(WindowTest, TunerunPlaysInItsWindowUntilAKey) {
  auto window = start("tunerun", {"--window", "odejoy.sng"});
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(window->running()) << "the song lasts longer" << window->log();
  const Picture playing = window->picture();
  ASSERT_FALSE(playing.pixels.empty());
  EXPECT_EQ(std::count(playing.pixels.begin(), playing.pixels.end(), 0u),
            static_cast<std::ptrdiff_t>(playing.pixels.size()))
      << "a blank black screen";
  window->tap("space");
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "the key did not stop the song";
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
}

// Without any sound server, SDL tries ALSA too: none of ALSA's or SDL's own
// lines reach the program's output, only its one notice, at the end.
TEST_F(WindowTest, TunerunWithoutSoundSaysOnlyItsOwnNotice) {
  writeFile("short.sng", "55,8,9\r\n");
  WindowProgram window(*server_, pty::builtProgram("tunerun"), {"--window", "short.sng"}, folder_,
                       {"SDL_AUDIODRIVER=", "XDG_RUNTIME_DIR=" + folder_.string(),
                        "PULSE_SERVER=unix:" + (folder_ / "no-server").string()});
  const std::optional<pty::ExitStatus> status = window.waitForExit(kPatience);
  ASSERT_TRUE(status) << window.log();
  EXPECT_EQ(*status, pty::exitedWith(0)) << window.log();
  const std::string log = window.log();
  EXPECT_TRUE(log.starts_with("tunerun: No sound (")) << log;
  EXPECT_TRUE(log.ends_with("): playing silently.\n")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(WindowTest, TheInformationProgramIsDrawnInTheWindowAndTheScreenComesBack) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);

  window->tap("i");
  ASSERT_TRUE(waitForText(*window, "Press any key to return to TUNEDECK.", kPatience)) << window->log();
  EXPECT_TRUE(showsText(window->picture(), "TUNEDECK is a music program", kOpening));
  window->tap("space");
  ASSERT_TRUE(waitForText(*window, kMenuLine, kPatience));
  EXPECT_TRUE(sameScreens(*window, *terminal)) << "the Main menu as before";
}

TEST_F(WindowTest, KeepsTheGridWholeAndCentredWhenResized) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  window->resize(1900, 1000);
  // 1900x1000 holds the grid twice (1280x800), with 310 and 100 pixels to spare on each side.
  EXPECT_TRUE(sameScreens(*window, *terminal, Placement{2, 310, 100}));
  window->resize(700, 450);
  EXPECT_TRUE(sameScreens(*window, *terminal, Placement{1, 30, 25}));
}

// Ctrl-C ends the program as the interrupt does on a terminal.
TEST_F(WindowTest, CtrlCEndsTheProgramAsAnInterrupt) {
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  window->press("Control_L");
  window->tap("c");
  window->release("Control_L");
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after Ctrl-C";
  EXPECT_TRUE(e2e::endedBy(*status, SIGINT)) << *status;
}

// --terminal keeps tunedeck off the display: without a terminal it says so
// in one line, as it always has.
TEST_F(WindowTest, TerminalOptionOpensNoWindowEvenWithADisplay) {
  WindowProgram program(*server_, pty::builtProgram("tunedeck"), {"--terminal"}, folder_);
  const std::optional<pty::ExitStatus> status = program.waitForExit(kPatience);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, pty::exitedWith(1));
  EXPECT_NE(program.log().find("tunedeck: standard input and output must be a terminal"), std::string::npos)
      << program.log();
}

// Esc leaves at once; the exit's commands run in the window's terminal.
TEST_F(WindowTest, EscAtTheMenuEndsTheProgramWithStatusZero) {
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  window->tap("Escape");
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after Esc";
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
}

TEST_F(WindowTest, DrawsItselfAgainWhenUncovered) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  window->coverAndUncover();
  EXPECT_TRUE(sameScreens(*window, *terminal));
}

enum class Closed { AtMenu, WhileRecording };

class ClosingTheWindow : public WindowTest, public ::testing::WithParamInterface<Closed> {};

TEST_P(ClosingTheWindow, EndsTheProgramWithStatusZeroAndWholeFiles) {
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  if (GetParam() == Closed::WhileRecording) {
    window->tap("r");
    ASSERT_TRUE(waitForText(*window, "Press (Q) to quit this mode", kPatience));
    window->type("fgh");
    // Each note is written as it is played.
    const auto lines = [this] {
      const std::string song = fileBytes("current.sng").value_or("");
      return std::count(song.begin(), song.end(), '\n');
    };
    const auto giveUp = Clock::now() + kPatience;
    while (lines() < 3 && Clock::now() < giveUp) std::this_thread::sleep_for(milliseconds(50));
  }
  window->close();
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after its window was closed";
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
  if (GetParam() == Closed::WhileRecording) {
    const std::optional<std::string> song = fileBytes("current.sng");
    ASSERT_TRUE(song);
    EXPECT_TRUE(e2e::wholeSongLines(*song)) << *song;
    EXPECT_GE(std::count(song->begin(), song->end(), '\n'), 3) << *song;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingTheWindow, ::testing::Values(Closed::AtMenu, Closed::WhileRecording),
                         [](const ::testing::TestParamInfo<Closed>& param) {
                           return param.param == Closed::AtMenu ? "AtMenu" : "WhileRecording";
                         });

// The menu entry's command line, as the desktop runs it, makes the songs
// folder and starts TUNEDECK's window there.
TEST_F(WindowTest, TheDesktopEntryStartsTheWindowInTheUsersSongsFolder) {
  std::ifstream entry(pty::builtProgram("tunedeck").parent_path().parent_path() / "share" / "applications" /
                      "tunedeck.desktop");
  ASSERT_TRUE(entry);
  std::string line;
  std::string command;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) command = line.substr(5);
  ASSERT_FALSE(command.empty());
  const std::filesystem::path data = folder_ / "data";
  WindowProgram window(*server_, command, {}, folder_, {"XDG_DATA_HOME=" + data.string()});
  ASSERT_TRUE(window.waitForWindow(kPatience)) << window.log();
  const std::filesystem::path songs = data / "tunedeck" / "songs";
  EXPECT_TRUE(std::filesystem::is_directory(songs));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/cwd"), songs);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/exe"),
            pty::builtProgram("tunedeck"));
}

enum class Waiting { Menu, FileNamePrompt, Editor };

class IdleWindow : public WindowTest, public ::testing::WithParamInterface<Waiting> {};

// The menu redraws its box once a second, the prompt and the editor blink
// their cursors: only what changes is drawn, and nothing polls meanwhile.
TEST_P(IdleWindow, WaitingCostsNextToNoProcessorTime) {
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  if (GetParam() != Waiting::Menu) {
    window->tap(GetParam() == Waiting::Editor ? "e" : "p");
    ASSERT_TRUE(waitForText(*window, " Enter file name to ", kPatience));
  }
  if (GetParam() == Waiting::Editor) {
    window->tap("Return");
    ASSERT_TRUE(waitForText(*window, "Editing: default.sng", kPatience));
  }
  const double before = processorSeconds(window->pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(milliseconds(3'000));
  const double used = processorSeconds(window->pid()) - before;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(window->running());
  std::printf("window waiting: %.3f s of processor time in %.2f s: %.2f%% of a core\n", used, elapsed,
              100 * used / elapsed);
  RecordProperty("cpu_percent", std::to_string(100 * used / elapsed));
  // Far above what idling costs, far below a loop that polls.
  EXPECT_LT(used / elapsed, 0.05);
}

std::string waitingName(const ::testing::TestParamInfo<Waiting>& param) {
  constexpr std::array<const char*, 3> kNames{"Menu", "FileNamePrompt", "Editor"};
  return kNames[static_cast<std::size_t>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleWindow, ::testing::Values(Waiting::Menu, Waiting::FileNamePrompt, Waiting::Editor),
                         waitingName);

}  // namespace
}  // namespace tunedeck::xtest
