#pragma once
// The Console on a real terminal: standard input and output in raw mode, the
// alternate screen, a hidden cursor; the grid rendered as diffs, keys decoded
// into the PC's codes, the terminal restored on every way out.

#include <string>
#include <vector>

#include "console/console_backend.h"
#include "terminal/key_decoder.h"
#include "terminal/command_runner.h"
#include "terminal/terminal_kind.h"
#include "terminal/terminal_renderer.h"

namespace tunedeck {

// What a key typed while the small-terminal notice shows does.
enum class KeysAtNotice {
  Dropped,        // nothing: it would act on a screen nobody sees
  EndTheProgram,  // the notice gives way and the key is read, for a program any key ends
};

class TerminalBackend : public ConsoleBackend {
 public:
  // Takes the terminal over; standard input and output must be a terminal.
  // One at a time: the signal handlers restore the one that is open. A
  // terminal that answers none of the start-up queries and is not known to
  // have cursor addressing is refused: left as it was, see refused().
  TerminalBackend(std::string programName, CursorAddressing addressing,
                  KeysAtNotice keysAtNotice = KeysAtNotice::Dropped);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // steady_clock, the clock the audio backend schedules on too.
  Nanos now() override;
  // While the terminal is smaller than the grid this shows a notice instead
  // and waits until the terminal is large enough, or (EndTheProgram) until a
  // key is typed; from then on it leaves the notice up and returns at once.
  // On a larger terminal the grid is centred.
  void present(const Screen& screen, const Palette& palette, BlinkPhase phase) override;
  void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) override;
  std::optional<ErrorKind> runCommand(const std::string& line) override;
  // A note rings the same wake pipe the signal handlers write.
  void listenForNotes(NoteInbox& inbox) override;

  // The terminal cannot show the program; nothing else may be called.
  bool refused() const { return refused_; }

 private:
  // Returns whether the terminal answered.
  bool detectKeyboardProtocol();
  void takeSignalFlags(std::vector<InputEvent>& events);
  void takeInput(std::vector<DecodedInput>& decoded);
  void deliver(std::vector<DecodedInput>& decoded, std::vector<InputEvent>& events);
  void retakeTerminal();
  void suspend(StopReach reach);
  void waitUntilLargeEnough();
  bool largeEnough();
  void querySize();
  // Waits for input or a signal until the timeout (nothing: no limit).
  // Returns whether input can be read.
  bool pollInput(std::optional<Nanos> timeout);

  std::string programName_;
  KeysAtNotice keysAtNotice_;
  bool noticeDismissed_ = false;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  bool keyboardProtocol_ = false;
  bool refused_ = false;
  bool askedToGrow_ = false;
  int rows_ = kRows;
  int columns_ = kColumns;
  std::vector<InputEvent> early_;  // keys typed while the start-up queries were answered
  NoteInbox* notes_ = nullptr;
};

// Gives the terminal back as it was before the backend took it (normal mode,
// primary screen, cursor shown, standard error on the terminal again); does
// nothing when no backend holds it. For the fatal hook: as the program is
// ending, keys typed at its screen and not read are dropped, and Ctrl-C and
// Ctrl-\ are ignored from then on.
void restoreTerminalNow();

}  // namespace tunedeck
