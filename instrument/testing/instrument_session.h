#pragma once
// A scripted keyboard-instrument session on virtual time, for the tests and
// the benchmark: keys at given tick times, the tone log, the screen and the
// song files of a private working folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tones/testing/recording_audio_output.h"
#include "screen/testing/test_backend.h"
#include "tones/tone_generator.h"
#include "instrument/audition.h"
#include "instrument/recording.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "shell/shell.h"
#include "songfile/song_file.h"
#include "songfile/testing/working_folder.h"

namespace tunedeck {

class InstrumentSession {
 public:
  InstrumentSession() {
    console.setTextMode();
    installErrorTrap(shell);
  }
  ~InstrumentSession() {
    // A session cut short by its script leaves its song file open.
    alreadyReported(closeSong());
    setErrorHandler({});
  }
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  // A key arriving at the given time in clock ticks from the session's start.
  void pressAt(double ticks, std::string key, std::string position = {}) {
    backend.pressKeyAt(ticksToNanos(ticks), std::move(key), std::move(position));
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
    std::ifstream in(folder_.path() / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::filesystem::path& folder() const { return folder_.path(); }

  TestBackend backend;
  Console console{backend};
  RecordingAudioOutput audio;
  ToneGenerator tones{console, audio};
  Shell shell{console, tones, {}};

 private:
  TempWorkingFolder folder_;
};

}  // namespace tunedeck
