#pragma once
// What the tests of the main program's activities share: the shell on the
// test backend and virtual time, a temporary working folder, and a fatal
// hook that turns "the program ends" into an exception a test can expect.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tones/testing/recording_audio_output.h"
#include "screen/console.h"
#include "base/failure.h"
#include "screen/testing/test_backend.h"
#include "tones/tone_generator.h"
#include "shell/error_trap.h"
#include "shell/shell.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck::testing {

// The program would have ended here with this message.
struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// A test backend that also shows each presented screen, with the time, to a watcher.
class WatchingBackend : public TestBackend {
 public:
  using Watcher = std::function<void(const Screen& screen, const Palette& palette, Nanos time)>;
  void watch(Watcher watcher) { watcher_ = std::move(watcher); }

  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override {
    TestBackend::present(screen, palette, phase);
    lastScreen_ = screen;
    if (watcher_) watcher_(screen, palette, now());
  }
  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override {
    if (deadline == kForever) keyWaitScreen_ = lastScreen_;
    TestBackend::waitForInput(wakeAt, deadline, events);
  }
  // The screen as it was when the program last began to wait for a key.
  const Screen& keyWaitScreen() const { return keyWaitScreen_; }

 private:
  Watcher watcher_;
  Screen lastScreen_;
  Screen keyWaitScreen_;
};

// The shell on virtual time with the error trap installed and no recovery in force.
struct ShellRig {
  ShellRig() {
    installErrorTrap(shell);
    setFatalHook([](std::string_view message) { throw ProgramEnded(message); });
  }
  ~ShellRig() {
    setErrorHandler({});
    setFatalHook({});
  }
  ShellRig(const ShellRig&) = delete;
  ShellRig& operator=(const ShellRig&) = delete;

  WatchingBackend backend;
  Console console{backend};
  RecordingAudioOutput audio;
  ToneGenerator tones{console, audio};
  Shell shell{console, tones, {}};
};

inline std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// The colours a cell should show, for checks at the cells where a slip would show.
struct CellColour {
  int row;
  int column;
  int foreground;
  int background;
  bool blink = false;
};

inline void expectColours(const Screen& screen, std::initializer_list<CellColour> cells) {
  for (const CellColour& c : cells) {
    const Cell& cell = screen.at(c.row, c.column);
    EXPECT_EQ(cell.foreground, c.foreground) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(cell.background, c.background) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(cell.blink, c.blink) << "row " << c.row << " column " << c.column;
  }
}

inline std::string repeatedText(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace tunedeck::testing
