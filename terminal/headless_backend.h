#pragma once
// The console backend for a program that runs without a terminal (from a
// script, a pipe, a service): the real clock, no display and no keys. A wait
// sleeps until its time; signals keep their default actions, so Ctrl-C and
// SIGTERM end the program at once, and with it its sound.

#include <memory>

#include "console/console_backend.h"

namespace tunedeck {

class HeadlessBackend : public ConsoleBackend {
 public:
  Nanos now() override;
  // Nothing is shown: there is no display.
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override;
  // Sleeps until wakeAt; no input ever arrives. A wait for a key would last
  // forever, so it ends at once as if a key had been pressed.
  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override;
  // Runs the line as the terminal backend does, with nothing to hand over.
  std::optional<ErrorKind> runCommand(const std::string& line) override;
  bool canSetPalette() const override { return false; }
};

}  // namespace tunedeck
