#pragma once
// What the end-to-end tests of the built programs share: a fresh working
// folder for each test, the programs started in a pseudo-terminal of 80x25,
// the Main menu waited for, song files read back byte for byte, and the
// check that the terminal was given back.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "shell/testing/palette_colours.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::e2e {

using pty::LaunchOptions;
using pty::milliseconds;
using pty::PtySession;

// The start-up tune alone lasts about six seconds; sanitizers slow the rest.
constexpr milliseconds kStartupPatience{30'000};
constexpr milliseconds kPatience{10'000};

// UTF-8 of the box-drawing and shade glyphs the screens use.
inline constexpr std::string_view kDoubleVertical = "\u2551";

// The display colours of tunedeck's 16 attributes under its program palette,
// and of the console's default palette (tunerun keeps it).
using testing::defaultColour;
using testing::programColour;

// Whether the cell shows the glyph in the colours; a blank's foreground is
// not looked at, as a terminal shows none.
::testing::AssertionResult cellShows(const PtySession& session, int row, int column, char32_t glyph, Rgb foreground,
                                     Rgb background);

// The text repeated so many times.
std::string repeated(std::string_view text, int times);
// The screen frame's background pattern for the columns, as UTF-8.
std::string framePattern(int first, int last);
// Rows 1 and 25 of the frame without the credit line: dots and notes, a blank in column 80.
std::string frameBorder();

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A built program started in the test's folder, with the dummy audio driver.
  LaunchOptions program(std::string_view name) const;
  // tunedeck started in the test's folder, at its Main menu.
  std::unique_ptr<PtySession> startAtMenu() const;

  void writeFile(std::string_view name, std::string_view bytes) const;
  // The file's bytes; nothing when it does not exist.
  std::optional<std::string> fileBytes(std::string_view name) const;
  // Every file of the folder with its bytes.
  std::map<std::string, std::string> folderContents() const;

  std::filesystem::path folder_;
};

// The program started and waited for until the Main menu shows; nullptr
// (and a failure recorded) when it does not come.
std::unique_ptr<PtySession> startAtMenu(const LaunchOptions& options);

// Whether the Main menu box is on the screen.
bool menuShown(const PtySession& session);
// Waits until the Main menu is back, e.g. after an activity ended.
bool waitForMenu(PtySession& session, milliseconds timeout = kPatience);
// From the Main menu: the key of playback ("p") or of the editor ("e"), and
// the File-name prompt showing, with its label for that activity.
bool openFileNamePrompt(PtySession& session, std::string_view menuKey);

// Whether the program died by the signal, or exited with 128 + its number as a shell reports it.
bool endedBy(const pty::ExitStatus& status, int signal);

// Whether the program's last output gives the terminal back: attributes reset
// (SGR 0), then only mode resets, among them the cursor shown and the
// alternate screen left, and nothing drawn after that.
bool endsWithTerminalReset(const std::string& output);
// The last bytes of the output with control characters made visible, for failure messages.
std::string visibleTail(const std::string& output, std::size_t count = 120);

// Whether the text holds only whole song lines: each ends with CR LF and has three comma-separated numbers.
bool wholeSongLines(std::string_view text);

// The processor time (user + system) the process has used so far, in seconds.
double processorSeconds(pid_t pid);

}  // namespace tunedeck::e2e
