#pragma once
// Test support: the one rig on which the activities' tests and benchmarks
// build. It wires the shell as the program does (a test backend on virtual
// time, the console, an audio output that keeps what it is given, the tone
// generator, the shell with its error trap installed and no recovery in
// force), makes a fresh working folder where asked, and takes it all down in
// the one safe order: the song a test left open is closed while the trap
// still answers, so a save that fails there is reported, not fatal; then the
// trap and the fatal hook go, and the folder last.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/testing/error_hook_scope.h"
#include "console/console.h"
#include "console/testing/test_backend.h"
#include "shell/error_trap.h"
#include "shell/shell.h"
#include "songfile/song_file.h"
#include "songfile/testing/working_folder.h"
#include "music/testing/recording_audio_output.h"
#include "music/tone_generator.h"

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

// Where the rig's song files are read and written.
enum class RigFolder {
  Current,  // the working folder the test is in (one of its own, or a child's)
  Fresh,    // a temporary folder of the rig's own, removed with it
};

// What "the program ends with this message" does under the rig.
enum class ProgramEnd {
  Throws,       // ProgramEnded, which a test can expect
  EndsProcess,  // the program's own ending, for a child process whose end is the result
};

// The shell on a test backend of the given kind and an audio output of the given kind.
template <class Backend, class Audio = RecordingAudioOutput>
class ShellRigOn {
 public:
  explicit ShellRigOn(RigFolder where = RigFolder::Current, ProgramEnd end = ProgramEnd::Throws) {
    if (where == RigFolder::Fresh) folder_.emplace();
    installErrorTrap(shell);
    if (end == ProgramEnd::Throws) setFatalHook([](std::string_view message) { throw ProgramEnded(message); });
  }
  ~ShellRigOn() { alreadyReported(closeSong()); }
  ShellRigOn(const ShellRigOn&) = delete;
  ShellRigOn& operator=(const ShellRigOn&) = delete;

  // The rig's own folder (RigFolder::Fresh).
  const std::filesystem::path& folder() const { return folder_.value().path(); }

 private:
  // First, so that it is removed last.
  std::optional<TempWorkingFolder> folder_;

 public:
  Backend backend;
  Console console{backend};
  Audio audio;
  ToneGenerator tones{console, audio};
  Shell shell{console, tones, {}};

 private:
  // Last, so that the trap and the fatal hook go first, before the shell they answer for.
  const ErrorHookScope hooks_;
};

// The shell on the watching backend, in the test's working folder.
using ShellRig = ShellRigOn<WatchingBackend>;

}  // namespace tunedeck::testing
