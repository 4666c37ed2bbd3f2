#pragma once
// A scripted keyboard-instrument session on virtual time, for the tests and
// the benchmark: keys at given tick times, the tone log, the screen and the
// song files of a private working folder, on the shell's test rig.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "instrument/audition.h"
#include "instrument/recording.h"
#include "console/testing/test_backend.h"
#include "shell/furniture.h"
#include "shell/testing/shell_rig.h"

namespace tunedeck {

class InstrumentSession : public testing::ShellRigOn<TestBackend> {
 public:
  InstrumentSession() : ShellRigOn(testing::RigFolder::Fresh) { console.setTextMode(); }

  // A key arriving at the given time in clock ticks from the session's start.
  void pressAt(double ticks, std::string key, std::string position = {}) {
    backend.pressKeyAt(ticksToNanos(ticks), std::move(key), std::move(position));
  }

  // The auto-repeat of a held key at the given time, as a keyboard that tells repeats apart sends it.
  void repeatAt(double ticks, std::string key, std::string position = {}) {
    backend.repeatKeyAt(ticksToNanos(ticks), std::move(key), std::move(position));
  }

  // The Main menu's R and A keys.
  void record() {
    shell.state.currentMode = Mode::Record;
    runRecording(shell);
  }
  void audition() {
    shell.state.currentMode = Mode::Audition;
    // What start-up and the Main menu leave on the screen.
    drawScreenFrame(console);
    drawTitleBanner(console);
    drawPianoDecoration(console);
    clearMenuArea(console);
    runAuditionActivity(shell);
  }

  std::string songText(const std::string& name = "current.sng") const {
    std::ifstream in(folder() / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace tunedeck
