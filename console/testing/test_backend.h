#pragma once
// A ConsoleBackend for tests: virtual time, keys scripted at given times,
// command lines recorded. No real time passes.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console_backend.h"

namespace tunedeck {

// Thrown when the program waits for a key that the script will never send:
// the scripted session has ended.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

// Thrown where a closed window ends the program.
struct WindowClosed {};

class TestBackend : public ConsoleBackend {
 public:
  // Queues a key to arrive at the given time (keys at equal times keep their
  // order), with its place on a US keyboard where the script gives one.
  void pressKeyAt(Nanos time, std::string key, std::string position = {});
  // Queues keys to arrive one after the other, each `gap` after the one before,
  // starting `gap` after the last scripted event (or now).
  void typeKeys(const std::vector<std::string>& keys, Nanos gap = std::chrono::milliseconds(10));
  // Types each character of the text as one key.
  void typeText(std::string_view text, Nanos gap = std::chrono::milliseconds(10));
  // The auto-repeat of a held key at the given time, as a keyboard that
  // tells repeats apart reports it.
  void repeatKeyAt(Nanos time, std::string key, std::string position = {});
  // A file dropped on the window at the given time, by its path.
  void dropFileAt(Nanos time, std::string path);
  // A lone modifier going down at the given time.
  void pressModifierAt(Nanos time);
  // A note-on from a musical keyboard at the given time (MIDI note number).
  void playNoteAt(Nanos time, int note);
  // The user closes the window at the given time: a CloseRequested while the
  // program asks for it (OnClose::Ask), else the program ends (WindowClosed).
  void closeWindowAt(Nanos time);
  void setNow(Nanos time) { now_ = time; }
  void advance(Nanos by) { now_ += by; }

  // What each command line does: nothing by default; a runner may draw or fail.
  using CommandRunner = std::function<std::optional<ErrorKind>(const std::string& line)>;
  void setCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }
  const std::vector<std::string>& commands() const { return commands_; }

  void setCanSetPalette(bool can) { canSetPalette_ = can; }
  int presentCount() const { return presents_; }
  // The frames shown with blinking cells in their hidden phase.
  int hiddenPresentCount() const { return hiddenPresents_; }
  bool scriptDone() const { return script_.empty(); }
  Nanos lastScriptedTime() const;

  Nanos now() override { return now_; }
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override;
  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override;
  std::optional<ErrorKind> runCommand(const std::string& line) override;
  bool canSetPalette() const override { return canSetPalette_; }
  void setOnClose(OnClose onClose) override { onClose_ = onClose; }
  void endAsClosed() override { throw WindowClosed{}; }

 private:
  Nanos now_{0};
  std::multimap<Nanos, InputEvent> script_;
  std::vector<std::string> commands_;
  CommandRunner runner_;
  bool canSetPalette_ = true;
  OnClose onClose_ = OnClose::End;
  int presents_ = 0;
  int hiddenPresents_ = 0;
};

}  // namespace tunedeck
