#pragma once
// Turns SDL's key events into the PC's keys: text as its code page 437 code,
// the cursor, editing and function keys as code 0 and the scan code, and
// every key going down (a lone Shift, Ctrl or Alt too) as a key-down. Key
// releases give nothing. Each key also carries the place where it sits, read
// from its scan code as the key of a US keyboard at that place.

#include <SDL.h>

#include <string>
#include <vector>

#include "console/console_backend.h"

namespace tunedeck {

// The unshifted US key at a scan code's place ("f", ";", " "), "" for the
// keys that type no character there.
std::string usKeyAt(SDL_Scancode scancode);

// F11 and Alt+Enter: the window's own keys, which switch full screen and
// reach no activity.
bool togglesFullScreen(const SDL_Keysym& key);

// What a key going down means on its own, before any text it types.
enum class KeyMeaning {
  Text,       // the text event that follows brings the key
  Queued,     // a key for the queue by itself (Esc, Enter, arrows, Ctrl with a letter)
  Interrupt,  // Ctrl-C: ends the program as an interrupt does
  DownOnly,   // nothing for the queue (a modifier alone, a key without text)
};

class SdlKeyReader {
 public:
  // A key going down; a repeat counts as a press, marked as a repeat (as
  // is the text it types). Returns what it meant; the events it makes are
  // appended.
  KeyMeaning keyDown(const SDL_KeyboardEvent& key, std::vector<InputEvent>& events);
  // The text typed (UTF-8); each character becomes a key at the place of
  // the key that went down just before: its code page 437 code, or only the
  // place for a character code page 437 lacks.
  void text(const char* utf8, std::vector<InputEvent>& events);

 private:
  std::string lastPosition_;
  bool lastRepeat_ = false;
};

}  // namespace tunedeck
