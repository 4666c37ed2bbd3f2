#pragma once
// Turns the bytes a terminal sends into the PC's key codes: ordinary keys as
// code page 437 codes, extended keys as code 0 and the scan code, and where the
// terminal reports it (kitty's base-layout key) the key's place on a US
// keyboard. Pure: bytes and the time they arrived go in, events come out; the
// lone-Esc timeout is a call, so tests run it on virtual time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_backend.h"

namespace tunedeck {

// A lone Esc is told from the start of a sequence by this pause.
inline constexpr Nanos kEscapeTimeout = std::chrono::milliseconds(50);

struct DecodedInput {
  enum class Kind {
    Key,                    // key holds the key's text for the queue ("" when only the position is known)
    KeyDown,                // a key went down that has no code (a modifier alone, F13, ...)
    Interrupt,              // Ctrl-C
    Suspend,                // Ctrl-Z
    KeyboardProtocolReply,  // the terminal answered the kitty keyboard protocol query
    DeviceAttributesReply,  // the terminal answered the device attributes query
  };
  Kind kind = Kind::Key;
  std::string key;
  // The key at this place on a US PC keyboard, unshifted, as its code page
  // 437 text ("f", ";", "1", " "), where the keyboard reports positions;
  // "" where it does not.
  std::string position;
  // A key the terminal reported as the auto-repeat of a held key (kitty's
  // event type 2); terminals without the protocol send repeats as presses.
  bool repeat = false;
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

class KeyDecoder {
 public:
  // Decodes the bytes that arrived at `now`. A sequence cut off at the end
  // waits for the rest until the escape timeout has passed.
  void feed(std::string_view bytes, Nanos now, std::vector<DecodedInput>& out);

  // Once the timeout has passed since the last bytes arrived, decodes what is
  // left: a lone Esc becomes the Esc key.
  void expire(Nanos now, std::vector<DecodedInput>& out);

  // When the bytes held back become keys; nothing when none are held back.
  std::optional<Nanos> heldUntil() const;

  // Forgets bytes held back (the input was flushed).
  void reset() { held_.clear(); }

 private:
  void decode(std::vector<DecodedInput>& out, bool force);

  std::string held_;
  Nanos heldSince_{0};
};

}  // namespace tunedeck
