// The built programs in their own window on a private X server: the pixels
// read back are the terminal's cells of the same run drawn in the VGA font
// with the same colours; keys typed through XTest reach the program as a
// terminal's do; an outside program is drawn in the window; closing the
// window ends the program with status 0; waiting costs no processor time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "tests/e2e/e2e_support.h"
#include "tests/midi/jack_session.h"
#include "tests/window/window_screen.h"
#include "tests/window/x_session.h"

namespace tunedeck::xtest {
namespace {

using e2e::kPatience;
using e2e::kStartupPatience;
using e2e::processorSeconds;
using pty::LaunchOptions;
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
  std::unique_ptr<WindowProgram> startAtMenu(std::vector<std::string> arguments = {}) const {
    auto program = start("tunedeck", std::move(arguments));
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

  // From the Main menu: the song opened in the editor and its first note made
  // a C, a change not yet saved.
  static ::testing::AssertionResult changeTheFirstNote(WindowProgram& window, const std::string& song) {
    window.tap("e");
    if (!waitForText(window, " Enter file name to ", kPatience)) return ::testing::AssertionFailure() << "no prompt";
    window.type(song);
    window.tap("Return");
    if (!waitForText(window, "Editing: " + song + ".sng", kPatience)) {
      return ::testing::AssertionFailure() << "no editor";
    }
    window.tap("c");
    if (!waitForText(window, "Note......C ", kPatience)) return ::testing::AssertionFailure() << "the change not made";
    return ::testing::AssertionSuccess();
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

  // Waits until the window's picture is what the check wants.
  static ::testing::AssertionResult waitForPicture(
      WindowProgram& window, const std::function<::testing::AssertionResult(const Picture&)>& check) {
    const auto giveUp = Clock::now() + kPatience;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    do {
      result = check(window.picture());
      if (result) return result;
      std::this_thread::sleep_for(milliseconds(50));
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

// The same notes, by place, and the same commands, by their letters, record
// the same song on a US and a French (AZERTY) layout: the window reads each
// key's place from its scan code and its letter from the text it types.
TEST_F(WindowTest, TheInstrumentPlaysNotesByPlaceAndCommandsByLetterOnEveryLayout) {
  // X key codes of the places where a US keyboard has F, ; (AZERTY m) and 4
  // (AZERTY '): C, B, eighth notes from here; then the key labelled A (the
  // US a, the AZERTY one at the US q): an octave up, F again, then 0 (AZERTY
  // à): dotted eighths; and the key labelled Q (the US q, the AZERTY one at
  // the US a) to leave after that: a Q among notes still waiting would drop
  // them. Each key goes down once what the one before it does is there (a
  // note in the file, a command on the screen), as a player's do: fake keys
  // sent all within a millisecond to a window on a machine whose every core
  // is busy lost one now and then (the second F, never recorded), which a
  // test of places and letters has no business with.
  struct Step {
    int us;
    int fr;
    std::size_t records;     // the notes in the file once the key is taken
    const char* shown = "";  // or what the screen shows then
  };
  const std::array<Step, 6> steps{{
      {41, 41, 1},
      {47, 47, 2},
      {13, 13, 2, " DURATION: Eigth"},
      {38, 24, 2, " OCTAVE: 4"},
      {41, 41, 3},
      {19, 19, 3, " DURATION: .Eighth"},
  }};
  const auto quitKeyCode = [](const std::string& layout) { return layout == "fr" ? 38 : 24; };
  const auto recordsIn = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  };
  const auto recordsReach = [&](const std::filesystem::path& file, std::size_t records) {
    const auto until = Clock::now() + kPatience;
    while (recordsIn(file) < records) {
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  };
  const auto record = [&](const std::string& layout) -> std::optional<std::string> {
    if (!server_->setLayout(layout)) return std::nullopt;
    const std::filesystem::path folder = folder_ / layout;
    std::filesystem::create_directories(folder);
    WindowProgram window(*server_, pty::builtProgram("tunedeck"), {"--window"}, folder);
    if (!window.waitForWindow(kPatience) || !waitForText(window, kMenuLine, kStartupPatience)) return std::nullopt;
    window.tap("r");  // the menu reads characters: r is r on both layouts
    if (!waitForText(window, "Press (Q) to quit this mode", kPatience)) return std::nullopt;
    for (const Step& step : steps) {
      window.tapKeyCode(layout == "fr" ? step.fr : step.us);
      if (*step.shown != '\0' && !waitForText(window, step.shown, kPatience)) return std::nullopt;
      if (!recordsReach(folder / "current.sng", step.records)) return std::nullopt;
    }
    window.tapKeyCode(quitKeyCode(layout));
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
  EXPECT_EQ(*us, "32.7,8,9\r\n62,8,9\r\n32.7,16,4.5\r\n");
  EXPECT_EQ(*french, *us);
}

// A note from a MIDI keyboard ends the window's wait for a key as a key
// does, and is played and recorded as its key; nothing is printed on the
// terminal the window was started from, with a JACK server or without one.
TEST_F(WindowTest, AMidiKeyboardPlaysInTheWindowAndNothingIsPrinted) {
  const midi_testing::JackServer jack;
  if (!jack.running()) GTEST_SKIP() << "no private JACK server: " << jack.failure();
  midi_testing::NoteSender keyboard(jack, "keyboard");
  ASSERT_TRUE(keyboard.ready()) << "the note sender did not start (python3-jack-client?)";
  std::vector<std::string> environment;
  for (const auto& [name, value] : jack.clientEnvironment()) environment.push_back(name + "=" + value);
  {
    WindowProgram window(*server_, pty::builtProgram("tunedeck"), {"--window"}, folder_, environment);
    ASSERT_TRUE(window.waitForWindow(kPatience) && waitForText(window, kMenuLine, kStartupPatience)) << window.log();
    window.tap("r");
    ASSERT_TRUE(waitForText(window, "Press (Q) to quit this mode", kPatience));
    ASSERT_TRUE(keyboard.awaitConnectionTo("TUNEDECK:TUNEDECK")) << jack.connections();
    ASSERT_TRUE(keyboard.play(69));
    ASSERT_TRUE(keyboard.play(96));
    const auto giveUp = Clock::now() + kPatience;
    while (fileBytes("current.sng").value_or("").size() < 18 && Clock::now() < giveUp)
      std::this_thread::sleep_for(milliseconds(50));
    window.tap("q");
    ASSERT_TRUE(waitForText(window, kMenuLine, kPatience));
    EXPECT_EQ(fileBytes("current.sng"), "55,8,9\r\n32.7,64,9\r\n");
    EXPECT_EQ(window.log(), "");
  }

  WindowProgram withoutJack(*server_, pty::builtProgram("tunedeck"), {"--window"}, folder_,
                            {"JACK_DEFAULT_SERVER=tunedeck-no-such-server", "JACK_NO_START_SERVER=1"});
  ASSERT_TRUE(withoutJack.waitForWindow(kPatience) && waitForText(withoutJack, kMenuLine, kStartupPatience));
  EXPECT_EQ(withoutJack.log(), "");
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

TEST_F(WindowTest, KeepsTheGridWholeAndCentredWhenResizedWithWholeScale) {
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu({"--scale=whole"});
  ASSERT_TRUE(window);
  window->resize(1900, 1000);
  // 1900x1000 holds the grid twice (1280x800), with 310 and 100 pixels to spare on each side.
  EXPECT_TRUE(sameScreens(*window, *terminal, Placement{2, 310, 100}));
  window->resize(700, 450);
  EXPECT_TRUE(sameScreens(*window, *terminal, Placement{1, 30, 25}));
}

// A size that is no whole multiple of the grid: the largest whole multiple,
// smoothly scaled on to the window's width or height, black only beyond the
// grid's shape.
TEST_F(WindowTest, FillsAWindowOfAnySizeAsFarAsTheGridsShapeAllows) {
  const struct {
    int width, height;
    ScaledPlacement placement;
  } cases[] = {
      {900, 600, {1, 0, 19, 900, 562}},
      {1500, 900, {2, 30, 0, 1440, 900}},
  };
  auto terminal = ProgramTest::startAtMenu();
  ASSERT_TRUE(terminal);
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  for (const auto& c : cases) {
    window->resize(c.width, c.height);
    EXPECT_TRUE(waitForPicture(*window,
                               [&](const Picture& picture) {
                                 terminal->waitUntil([] { return false; }, milliseconds(30));
                                 if (picture.width != c.width || picture.height != c.height)
                                   return ::testing::AssertionFailure()
                                          << "the window is " << picture.width << "x" << picture.height;
                                 return showsScaled(picture, cellsPicture(*terminal), c.placement);
                               }))
        << c.width << "x" << c.height;
  }
}

// Where a window of this size shows the grid: as large as its shape allows,
// centred, from the largest whole multiple that fits.
ScaledPlacement scaledPlacementFor(int width, int height) {
  const bool wide = width * 400 > height * 640;
  const int shownWidth = wide ? height * 640 / 400 : width;
  const int shownHeight = wide ? height : width * 400 / 640;
  const int scale = std::max(1, std::min(shownWidth / 640, shownHeight / 400));
  return {scale, (width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth, shownHeight};
}

// F11 and Alt+Enter switch full screen and back under a window manager, and
// are no keys of the program: the name typed in the prompt stays there, not
// confirmed (Enter would confirm it). Nothing blinks, so the pictures agree
// at any moment.
TEST_F(WindowTest, F11AndAltEnterSwitchFullScreenAndReachNoActivity) {
  XServer server;
  if (!server.started()) GTEST_SKIP() << server.why();
  WindowManager manager(server);
  if (!manager.started()) GTEST_SKIP() << manager.why();
  LaunchOptions steady = program("tunedeck");
  steady.arguments = {"--no-blink"};
  auto terminal = e2e::startAtMenu(steady);
  ASSERT_TRUE(terminal);
  ASSERT_TRUE(e2e::openFileNamePrompt(*terminal, "e"));
  terminal->send("odejoy");

  WindowProgram window(server, pty::builtProgram("tunedeck"), {"--window", "--no-blink"}, folder_);
  ASSERT_TRUE(window.waitForWindow(kPatience)) << window.log();
  // The display is 1920x1200: in full screen the grid three times, filling it.
  static constexpr Placement kFull{3, 0, 0};
  window.tap("F11");
  const auto fullScreen = [&window](const std::string& text, milliseconds timeout) {
    const auto giveUp = Clock::now() + timeout;
    do {
      const Picture picture = window.picture();
      if (picture.width == 1920 && picture.height == 1200 && showsText(picture, text, kFull)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    } while (Clock::now() < giveUp);
    return false;
  };
  ASSERT_TRUE(fullScreen(kMenuLine, kStartupPatience)) << "the Main menu in full screen after F11";
  window.tap("e");
  ASSERT_TRUE(fullScreen(" Enter file name to ", kPatience));
  window.type("odejoy");
  EXPECT_TRUE(sameScreens(window, *terminal, kFull)) << "full screen";

  const auto leave = [&]() -> ::testing::AssertionResult {
    return waitForPicture(window, [&terminal](const Picture& picture) -> ::testing::AssertionResult {
      if (picture.width == 1920 && picture.height == 1200) return ::testing::AssertionFailure() << "still full screen";
      return showsScaled(picture, cellsPicture(*terminal), scaledPlacementFor(picture.width, picture.height));
    });
  };
  // dwm keeps Alt with the main Enter for itself: the keypad's Enter it leaves.
  const auto altEnter = [&window] {
    window.press("Alt_L");
    window.tap("KP_Enter");
    window.release("Alt_L");
  };
  altEnter();
  EXPECT_TRUE(leave()) << "the window's own size after Alt+Enter";
  altEnter();
  EXPECT_TRUE(sameScreens(window, *terminal, kFull)) << "full screen after Alt+Enter";
  window.tap("F11");
  EXPECT_TRUE(leave()) << "the window's own size after F11";
}

// SDL shows a window nobody sees where no display answers: the programs
// refuse that, with one line, and the automatic choice goes to the terminal.
TEST_F(WindowTest, NoDisplayIsSaidInOneLine) {
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* line;
  } cases[] = {
      {"tunedeck", {"--window"}, {"DISPLAY=:99"}, "tunedeck: cannot open a window: no display answers at DISPLAY=:99"},
      {"tunedeck",
       {"--window"},
       {"DISPLAY=garbage"},
       "tunedeck: cannot open a window: no display answers at DISPLAY=garbage"},
      {"tunedeck",
       {"--window"},
       {"DISPLAY="},
       "tunedeck: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"tunerun",
       {"--window", "odejoy.sng"},
       {"DISPLAY=:99"},
       "tunerun: cannot open a window: no display answers at DISPLAY=:99"},
      {"tunerun",
       {"--window", "odejoy.sng"},
       {"DISPLAY=", "WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR=/tmp"},
       "tunerun: cannot open a window: no display answers at WAYLAND_DISPLAY=wayland-none"},
      {"tunedeck", {}, {"DISPLAY=:99"}, "tunedeck: standard input and output must be a terminal"},
  };
  for (const auto& c : cases) {
    WindowProgram program(*server_, pty::builtProgram(c.program), c.arguments, folder_, c.environment);
    const std::optional<pty::ExitStatus> status = program.waitForExit(kPatience);
    ASSERT_TRUE(status) << c.line << ": still running";
    EXPECT_EQ(*status, pty::exitedWith(1)) << c.line;
    EXPECT_EQ(program.log(), std::string(c.line) + "\n");
  }
}

// The blinking message of tunerun's error screen stands steady with --no-blink.
TEST_F(WindowTest, NoBlinkKeepsBlinkingTextSteadyInTheWindow) {
  const std::string message = " BAD FILE MODE OR FILE NOT FOUND! ";
  for (const bool steady : {false, true}) {
    std::vector<std::string> arguments{"--window", "nosuch.sng"};
    if (steady) arguments.insert(arguments.begin(), "--no-blink");
    auto window = start("tunerun", arguments);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForText(*window, message, kPatience)) << window->log();
    bool alwaysShown = true;
    const auto until = Clock::now() + milliseconds(1'500);
    while (Clock::now() < until) {
      alwaysShown = alwaysShown && showsText(window->picture(), message, kOpening);
      std::this_thread::sleep_for(milliseconds(40));
    }
    EXPECT_EQ(alwaysShown, steady) << (steady ? "--no-blink" : "blinking");
  }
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
// How the window goes: closed as its close button closes it, or destroyed by
// another program (`xdotool windowclose`), which X tells by an error.
enum class Gone { Closed, Destroyed };

class ClosingTheWindow : public WindowTest, public ::testing::WithParamInterface<std::tuple<Closed, Gone>> {};

TEST_P(ClosingTheWindow, EndsTheProgramWithStatusZeroAndWholeFiles) {
  const auto [when, how] = GetParam();
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  if (when == Closed::WhileRecording) {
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
  if (how == Gone::Closed) {
    window->close();
  } else {
    window->destroy();
  }
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after its window was closed";
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
  EXPECT_EQ(window->log().find("X Error"), std::string::npos) << window->log();
  if (when == Closed::WhileRecording) {
    const std::optional<std::string> song = fileBytes("current.sng");
    ASSERT_TRUE(song);
    EXPECT_TRUE(e2e::wholeSongLines(*song)) << *song;
    EXPECT_GE(std::count(song->begin(), song->end(), '\n'), 3) << *song;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingTheWindow,
                         ::testing::Combine(::testing::Values(Closed::AtMenu, Closed::WhileRecording),
                                            ::testing::Values(Gone::Closed, Gone::Destroyed)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param) == Closed::AtMenu ? "AtMenu"
                                                                                         : "WhileRecording") +
                                  (std::get<1>(param.param) == Gone::Closed ? "" : "Destroyed");
                         });

// A window destroyed over unsaved edits cannot ask: the program ends with
// status 0, the song's file as it was, and the next start offers the edits
// as a song of their own, leaving no hidden file.
TEST_F(WindowTest, DestroyedOverUnsavedChangesKeepsThemForTheNextStart) {
  const std::string song = "55,8,9\r\n62,16,18\r\n";
  writeFile("mine.sng", song);
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  ASSERT_TRUE(changeTheFirstNote(*window, "mine"));
  window->destroy();
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status) << "still running after its window was destroyed";
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
  EXPECT_EQ(fileBytes("mine.sng"), song);

  auto next = startAtMenu();
  ASSERT_TRUE(next);
  EXPECT_TRUE(waitForText(*next, "Unsaved edits in unsaved.sng", kPatience));
  std::map<std::string, std::string> files = folderContents();
  files.erase(".config");  // the folder is HOME too, where the desktop's libraries keep their settings
  EXPECT_EQ(files,
            (std::map<std::string, std::string>{{"mine.sng", song}, {"unsaved.sng", "32.7,8,9\r\n62,16,18\r\n"}}));
}

// Resized far beyond the display and back: the window is held to the
// display's size, and what a large size took is given back.
TEST_F(WindowTest, AHugeSizeIsHeldToTheDisplayAndItsMemoryGivenBack) {
  constexpr long kBoundKilobytes = 300 * 1024;  // a 16000x16000 picture alone takes 1 GB
  auto window = startAtMenu();
  ASSERT_TRUE(window);
  window->resize(16000, 16000);
  const auto giveUp = Clock::now() + kPatience;
  std::optional<std::pair<int, int>> size;
  do {
    std::this_thread::sleep_for(milliseconds(50));
    size = window->size();
  } while (size && (size->first > 1920 || size->second > 1200) && Clock::now() < giveUp);
  ASSERT_TRUE(size);
  EXPECT_LE(size->first, 1920);
  EXPECT_LE(size->second, 1200);
  window->resize(800, 500);
  ASSERT_TRUE(waitForPicture(*window, [](const Picture& picture) {
    return picture.width == 800 && picture.height == 500 ? ::testing::AssertionSuccess()
                                                         : ::testing::AssertionFailure() << picture.width;
  }));
  std::optional<long> resident;
  const auto settled = Clock::now() + kPatience;
  do {
    std::this_thread::sleep_for(milliseconds(50));
    resident = window->memoryKilobytes("VmRSS");
  } while (resident && *resident > kBoundKilobytes && Clock::now() < settled);
  ASSERT_TRUE(resident);
  EXPECT_LT(*resident, kBoundKilobytes);
  const std::optional<long> peak = window->memoryKilobytes("VmHWM");
  ASSERT_TRUE(peak);
  EXPECT_LT(*peak, kBoundKilobytes) << "the huge size was drawn";
  EXPECT_TRUE(window->running()) << window->log();
}

// Closing the window over an edit not yet saved asks first; [S] saves and
// ends, closing again ends at once and keeps the file as it was.
TEST_F(WindowTest, ClosingOverUnsavedChangesAsksFirst) {
  const std::string question = " Unsaved changes: [S] save, [Esc] leave, any other key stays.";
  const std::string song = "55,8,9\r\n62,16,18\r\n";
  for (const bool save : {true, false}) {
    writeFile("mine.sng", song);
    auto window = startAtMenu();
    ASSERT_TRUE(window);
    ASSERT_TRUE(changeTheFirstNote(*window, "mine"));
    window->close();
    ASSERT_TRUE(waitForText(*window, question, kPatience)) << "the question on row 21";
    EXPECT_TRUE(window->running());
    if (save)
      window->tap("s");
    else
      window->close();
    const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
    ASSERT_TRUE(status) << (save ? "[S]" : "closed again") << ": still running";
    EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
    EXPECT_EQ(fileBytes("mine.sng"), save ? "32.7,8,9\r\n62,16,18\r\n" : song)
        << (save ? "[S] saves the change" : "closing again keeps the file");
  }
}

// Files dropped on the window as a file manager drops them (XDND): at the
// Main menu a song plays, one from another folder too; in the File-name
// prompt its name is typed in; a file that is no song, or a song dropped in
// the editor, is told on row 21.
TEST_F(WindowTest, DroppedFilesPlayAreTypedInOrAreTold) {
  std::filesystem::create_directories(folder_ / "elsewhere");
  writeFile("mine.sng", "55,8,9\r\n");
  writeFile("notes.txt", "no song");
  // Long enough to be seen playing: forty quarter notes.
  std::string longSong;
  for (int i = 0; i < 40; ++i) longSong += "49,8,9\r\n";
  writeFile("elsewhere/far.sng", longSong);
  auto window = startAtMenu({"--no-intro"});
  ASSERT_TRUE(window);

  ASSERT_TRUE(window->dropFile(folder_ / "notes.txt", kPatience)) << "the window took no drop\n" << window->log();
  EXPECT_TRUE(waitForText(*window, " notes.txt is no song: only .sng files open here. ", kPatience));

  ASSERT_TRUE(window->dropFile(folder_ / "elsewhere" / "far.sng", kPatience));
  EXPECT_TRUE(waitForText(*window, " Now Playing File......far.sng", kPatience)) << "the dropped song plays";
  window->tap("Escape");
  ASSERT_TRUE(waitForText(*window, kMenuLine, kPatience));

  window->tap("e");
  ASSERT_TRUE(waitForText(*window, " Enter file name to ", kPatience));
  ASSERT_TRUE(window->dropFile(folder_ / "mine.sng", kPatience));
  EXPECT_TRUE(waitForText(*window, "Edit:    min", kPatience)) << "the name typed into the prompt";
  window->tap("Return");
  ASSERT_TRUE(waitForText(*window, "Editing: mine.sng", kPatience));
  ASSERT_TRUE(window->dropFile(folder_ / "mine.sng", kPatience));
  EXPECT_TRUE(waitForText(*window, " Drop songs on the Main menu or into a file-name prompt. ", kPatience));

  window->tap("Escape");
  ASSERT_TRUE(waitForText(*window, kMenuLine, kPatience));
  window->tap("Escape");
  const std::optional<pty::ExitStatus> status = window->waitForExit(kPatience);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, pty::exitedWith(0)) << window->log();
  EXPECT_EQ(fileBytes("mine.sng"), "55,8,9\r\n");
}

// A command of the menu entry (its own, or an action's) as the desktop runs
// it: the launcher and its arguments, the file opened given for %f.
struct DesktopCommand {
  std::string program;
  std::vector<std::string> arguments;
};
DesktopCommand desktopCommand(const std::string& group = "Desktop Entry", const std::string& file = "") {
  std::ifstream entry(pty::builtProgram("tunedeck").parent_path().parent_path() / "share" / "applications" /
                      "tunedeck.desktop");
  std::string line;
  std::string current;
  DesktopCommand command;
  while (std::getline(entry, line)) {
    if (line.starts_with("[")) current = line.substr(1, line.size() - 2);
    if (current != group || !line.starts_with("Exec=")) continue;
    std::istringstream words(line.substr(5));
    for (std::string word; words >> word;) {
      if (word == "%f") {
        if (!file.empty()) command.arguments.push_back(file);
      } else if (command.program.empty()) {
        command.program = word;
      } else {
        command.arguments.push_back(word);
      }
    }
  }
  return command;
}

// The menu entry makes the songs folder, TUNEDECK in the music folder, and
// starts TUNEDECK's window there.
TEST_F(WindowTest, TheDesktopEntryStartsTheWindowInTheUsersSongsFolder) {
  const DesktopCommand command = desktopCommand();
  ASSERT_FALSE(command.program.empty());
  EXPECT_EQ(command.arguments, std::vector<std::string>{}) << "no file opened, no argument";
  // HOME is the test's folder, which sets no music folder of its own.
  WindowProgram window(*server_, command.program, command.arguments, folder_);
  ASSERT_TRUE(window.waitForWindow(kPatience)) << window.log();
  const std::filesystem::path songs = folder_ / "Music" / "TUNEDECK";
  EXPECT_TRUE(std::filesystem::is_directory(songs));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/cwd"), songs);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/exe"),
            pty::builtProgram("tunedeck"));
}

// A song opened from the file manager plays in Playback as --play plays it,
// in the song's own folder; a file that is not there is said as a failure.
TEST_F(WindowTest, TheDesktopEntryPlaysASongOpenedFromTheFileManager) {
  const std::filesystem::path songs = folder_ / "Downloads";
  std::filesystem::create_directories(songs);
  std::string song;
  for (int i = 0; i < 40; ++i) song += "55,8,9\r\n";
  writeFile("Downloads/tune.sng", song);
  const DesktopCommand command = desktopCommand("Desktop Entry", (songs / "tune.sng").string());
  ASSERT_EQ(command.arguments, std::vector<std::string>{(songs / "tune.sng").string()});
  WindowProgram window(*server_, command.program, command.arguments, folder_);
  ASSERT_TRUE(window.waitForWindow(kPatience)) << window.log();
  EXPECT_TRUE(waitForText(window, " Now Playing File......", kStartupPatience)) << window.log();
  EXPECT_TRUE(waitForText(window, "tune.sng", kPatience)) << window.log();
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/cwd"), songs);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Music")) << "no songs folder made for a song opened";
  window.close();
  EXPECT_EQ(window.waitForExit(kPatience), pty::exitedWith(0)) << window.log();
}

// The entry's actions start the editor's File-name prompt and recording.
TEST_F(WindowTest, TheDesktopEntrysActionsStartTheirActivities) {
  const struct {
    const char* action;
    std::string shown;
  } cases[] = {
      {"Desktop Action edit", " Enter file name to Edit:   "},
      {"Desktop Action record", " RECORDING... "},
  };
  for (const auto& c : cases) {
    const DesktopCommand command = desktopCommand(c.action);
    ASSERT_FALSE(command.program.empty()) << c.action;
    WindowProgram window(*server_, command.program, command.arguments, folder_);
    ASSERT_TRUE(window.waitForWindow(kPatience)) << c.action << "\n" << window.log();
    EXPECT_TRUE(waitForText(window, c.shown, kStartupPatience)) << c.action << "\n" << window.log();
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(window.pid()) + "/cwd"),
              folder_ / "Music" / "TUNEDECK")
        << c.action;
    window.close();
    EXPECT_EQ(window.waitForExit(kPatience), pty::exitedWith(0)) << c.action << "\n" << window.log();
  }
}

// Started from a menu nobody reads standard error: the launcher's failures
// come as a notification, or where none can be shown in a message window.
TEST_F(WindowTest, TheDesktopLaunchersFailuresAreShown) {
  const std::filesystem::path bin = folder_ / "bin";
  std::filesystem::create_directories(bin);
  // A notify-send that writes down what it was asked to show, and succeeds
  // or fails (as one does without a notification service) as told.
  std::ofstream(bin / "notify-send") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$NOTIFIED\"\nexit \"$NOTIFY_STATUS\"\n";
  std::filesystem::permissions(bin / "notify-send", std::filesystem::perms::owner_all);
  std::ofstream(folder_ / "Music") << "a file where the music folder would be";
  const std::string notified = (folder_ / "notified").string();
  const std::string songsFolder = (folder_ / "Music" / "TUNEDECK").string();
  const struct {
    const char* name;
    std::string home;
    const char* notifyStatus;
    std::string why;
    bool messageWindow;
    std::vector<std::string> arguments = {};  // the file opened, if any
  } cases[] = {
      {"HOME unset", "", "0", "HOME is not set, so there is no music folder for the songs.", false},
      {"a song that is not there",
       folder_.string(),
       "0",
       "there is no song file " + (folder_ / "gone.sng").string() + ".",
       false,
       {(folder_ / "gone.sng").string()}},
      {"no songs folder", folder_.string(), "0", "cannot make or write the songs folder " + songsFolder + ".", false},
      {"no notification service", "", "1", "HOME is not set, so there is no music folder for the songs.", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(notified);
    WindowProgram launcher(*server_, desktopCommand().program, c.arguments, folder_,
                           {"HOME=" + c.home, "PATH=" + bin.string() + ":/usr/bin:/bin", "NOTIFIED=" + notified,
                            std::string("NOTIFY_STATUS=") + c.notifyStatus});
    if (c.messageWindow) {
      // The message window waits for its button.
      const auto giveUp = Clock::now() + kPatience;
      while (Clock::now() < giveUp && !server_->showsWindowTitled("TUNEDECK"))
        std::this_thread::sleep_for(milliseconds(50));
      EXPECT_TRUE(server_->showsWindowTitled("TUNEDECK")) << c.name << ": no message window\n" << launcher.log();
      EXPECT_TRUE(launcher.running()) << c.name;
    } else {
      EXPECT_EQ(launcher.waitForExit(kPatience), pty::exitedWith(1)) << c.name;
      EXPECT_EQ(fileBytes("notified"), "--app-name=TUNEDECK\n--icon=tunedeck\nTUNEDECK cannot start\n" + c.why + "\n")
          << c.name;
    }
    EXPECT_NE(launcher.log().find("tunedeck-desktop: " + c.why), std::string::npos) << c.name << "\n" << launcher.log();
  }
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
  // Far above what idling costs (a blink's redraw of the scaled window takes
  // some 6% of a core with every core busy), far below a loop that polls.
  EXPECT_LT(used / elapsed, 0.10);
}

std::string waitingName(const ::testing::TestParamInfo<Waiting>& param) {
  constexpr std::array<const char*, 3> kNames{"Menu", "FileNamePrompt", "Editor"};
  return kNames[static_cast<std::size_t>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleWindow, ::testing::Values(Waiting::Menu, Waiting::FileNamePrompt, Waiting::Editor),
                         waitingName);

}  // namespace
}  // namespace tunedeck::xtest
