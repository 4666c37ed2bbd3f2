#pragma once
// The platform seam below the Console: display, keyboard, clock and the
// command interpreter. The terminal backend and the test backend implement it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"
#include "console/screen.h"

namespace tunedeck {

struct InputEvent {
  enum class Kind {
    Key,             // a key for the queue: one code page 437 code, or 0 and a scan code;
                     // "" for a key whose character code page 437 lacks but whose position is known
    KeyDown,         // a key went down that puts nothing into the queue (Shift, Ctrl or Alt alone)
    Repaint,         // the display lost its content (resize, return from suspend): show everything again
    Note,            // a note-on from a musical keyboard
    CloseRequested,  // the user closed the window while the program asked to be told first
    FileDropped,     // a file was dropped on the window: key holds its path (UTF-8)
  };
  Kind kind = Kind::Key;
  std::string key;
  // The key at this place on a US PC keyboard, unshifted, as its code page
  // 437 text ("f", ";", "1", " "), where the keyboard reports positions;
  // "" where it does not.
  std::string position;
  // Note: its MIDI note number, 0-127 (60 is middle C).
  int note = 0;
  // Key: the auto-repeat of a held key, where the keyboard tells repeats
  // from presses (kitty's keyboard protocol, a window's key-down events).
  bool repeat = false;
};

// The notes a musical keyboard may have played ahead of the one sounding, in
// the inbox and again in the Console: as many as the keys typed ahead. One
// voice plays a note at a time, so a faster stream cannot be played anyway;
// notes beyond them are dropped, and the keys keep their own room.
inline constexpr std::size_t kNotesAhead = 15;

// Notes played on a musical keyboard, handed from the thread that receives
// them to the Console's waits: that thread posts, the backend's wait takes.
class NoteInbox {
 public:
  // From any thread: keeps the note, unless kNotesAhead wait already, and
  // rings the doorbell when it is the first since the last take.
  void post(int note);
  // Appends the notes posted since the last take, oldest first, as Note events.
  void takeInto(std::vector<InputEvent>& events);
  // What ends the backend's wait, called on the posting thread: once for
  // the notes posted between two takes, so a stream of notes puts one
  // wake-up in the backend's queue, not one for each. An empty doorbell (the
  // backend gone) rings nothing.
  void setDoorbell(std::function<void()> doorbell);

 private:
  std::mutex mutex_;
  std::vector<int> notes_;
  std::function<void()> doorbell_;
};

// What closing the program's window does; a terminal has no window to close.
enum class OnClose {
  End,  // the program ends at once with status 0
  Ask,  // the next close is handed to the program as a notice, and closing again ends it
};

// Whether blinking cells are shown in their phase with or without the character.
enum class BlinkPhase { Shown, Hidden };

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  virtual Nanos now() = 0;

  // Shows the screen in the palette's colours. Called before every wait; a
  // backend writes only what differs from what it shows already.
  virtual void present(const Screen& screen, const Palette& palette, BlinkPhase phase) = 0;

  // Waits until input arrives or the clock reaches wakeAt, and appends what
  // arrived. deadline is the caller's own end of the wait (kForever while it
  // waits for a key); wakeAt is never later. Returns at once when input is
  // already there or wakeAt has passed.
  virtual void waitForInput(Nanos wakeAt, Nanos deadline, std::vector<InputEvent>& events) = 0;

  // Runs the line through the command interpreter and waits for it, handing
  // the display over meanwhile. Returns the error when the interpreter itself
  // cannot be started; a command that fails is not an error.
  virtual std::optional<ErrorKind> runCommand(const std::string& line) = 0;

  // Makes the waits end when a note is posted to the inbox and delivers its
  // notes as Note events. A backend without it plays no notes.
  virtual void listenForNotes(NoteInbox& /*inbox*/) {}

  // False on a display whose palette cannot be set.
  virtual bool canSetPalette() const { return true; }

  // After a CloseRequested the backend is back at OnClose::End by itself.
  virtual void setOnClose(OnClose) {}
  // What to keep when the window goes without a close that can be answered
  // (another program destroyed it): called just before the program ends as a
  // close ends it. Empty: nothing to keep.
  virtual void setOnWindowLost(const std::function<void()>& /*keep*/) {}
  // Ends the program as closing its window does (status 0); a test backend
  // throws instead.
  virtual void endAsClosed();
};

}  // namespace tunedeck
