#pragma once
// The TUNEDECK_KEYS setting and the rule by which the keyboard instrument
// reads its keys. By position (the default) the notes and the lengths are
// played by the keys' places, so that they form the same piano on every
// layout, while the commands go by the letters printed on the keys, as the
// screen names them. By character every key goes by what it types.

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace tunedeck {

// The reading the setting's value names; an empty value (the setting unset)
// is the default; nothing for a value the setting does not know.
std::optional<KeyReading> instrumentKeysNamed(std::string_view value);

// The key the instrument acts on, upper-cased, in the US keyboard's terms.
// By position, where the keyboard tells places: a key at a note's place or
// in the digit row is the US key there; any other key is its character when
// that is a command (A Z S Q W X, space, Esc); a letter that is no command,
// at a command's US place, is that command, so a command whose letter sits
// at a note's place on the layout (QWERTZ's Z) is still reached; anything
// else is "". Where the keyboard tells no places, and by character, the key
// is its character.
std::string instrumentKey(const TypedKey& typed, KeyReading reading);

// Takes the oldest key from the queue by the rule above; "" when the queue
// is empty or the key means nothing to the instrument. Never waits.
std::string pollInstrumentKey(Console& console, KeyReading reading);
// Waits for a key and takes it by the rule above ("" for a key that means nothing).
std::string readInstrumentKey(Console& console, KeyReading reading);

// The keys that end the activity from where the instrument is.
enum class QuitKeys { QAndEscape, QOnly, None };

// What the instrument's key queue takes in: a held key's auto-repeat never
// (where the keyboard tells repeats apart), so holding a key queues no
// notes; a quitting key (by the rule above) at once, the keys waiting before
// it dropped, so it never waits behind notes typed ahead nor finds the queue full.
KeyTake instrumentKeyTake(const TypedKey& typed, KeyReading reading, QuitKeys quit);

// Has the Console take keys in as instrumentKeyTake says while it lives;
// the intake before it comes back after.
class InstrumentKeyIntake {
 public:
  InstrumentKeyIntake(Console& console, KeyReading reading, QuitKeys quit);
  ~InstrumentKeyIntake();
  InstrumentKeyIntake(const InstrumentKeyIntake&) = delete;
  InstrumentKeyIntake& operator=(const InstrumentKeyIntake&) = delete;

 private:
  Console& console_;
  KeyIntake previous_;
};

}  // namespace tunedeck
