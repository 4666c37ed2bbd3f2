#include "instrument/instrument_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "instrument/piano_keys.h"

namespace tunedeck {
namespace {

// The commands read by the letter on the key; space and Esc are the same
// character on every layout.
constexpr std::array<char, 6> kCommandLetters{'A', 'Z', 'S', 'Q', 'W', 'X'};

bool isCommandLetter(std::string_view key) {
  return key.size() == 1 && std::find(kCommandLetters.begin(), kCommandLetters.end(), key[0]) != kCommandLetters.end();
}

bool isCommand(std::string_view key) { return isCommandLetter(key) || key == " " || key == keys::kEscape; }

bool isNotePlace(std::string_view place) {
  return place.size() == 1 && std::any_of(kPianoKeys.begin(), kPianoKeys.end(),
                                          [&](const PianoKeyInfo& info) { return info.computerKey == place[0]; });
}

bool isDigitPlace(std::string_view place) { return place.size() == 1 && place[0] >= '0' && place[0] <= '9'; }

// A character that can stand in for a command at its place: a letter of the
// layout (any code beyond ASCII is taken as one) or a character code page 437
// lacks. Digits and punctuation never do, so a layout that puts them at a
// command's place gains no second key for the command.
bool mayTakeItsPlace(std::string_view character) {
  if (character.empty()) return true;
  if (character.size() != 1) return false;
  const auto code = static_cast<unsigned char>(character[0]);
  return (code >= 'A' && code <= 'Z') || code >= 0x80;
}

}  // namespace

std::optional<KeyReading> instrumentKeysNamed(std::string_view value) {
  if (value.empty() || value == "positions") return KeyReading::ByPosition;
  if (value == "characters") return KeyReading::ByCharacter;
  return std::nullopt;
}

std::string instrumentKey(const TypedKey& typed, KeyReading reading) {
  const std::string character = upperCaseKey(typed.character);
  if (reading == KeyReading::ByCharacter || typed.position.empty()) return character;
  const std::string place = upperCaseKey(typed.position);
  if (isNotePlace(place) || isDigitPlace(place)) return place;
  if (isCommand(character)) return character;
  if (isCommandLetter(place) && mayTakeItsPlace(character)) return place;
  return {};
}

std::string pollInstrumentKey(Console& console, KeyReading reading) {
  while (const std::optional<TypedKey> typed = console.pollTypedKey()) {
    if (std::string key = instrumentKey(*typed, reading); !key.empty()) return key;
  }
  return {};
}

std::string readInstrumentKey(Console& console, KeyReading reading) {
  return instrumentKey(console.readTypedKey(), reading);
}

KeyTake instrumentKeyTake(const TypedKey& typed, KeyReading reading, QuitKeys quit) {
  if (typed.repeat) return KeyTake::Drop;
  const std::string key = instrumentKey(typed, reading);
  if (quit != QuitKeys::None && key == "Q") return KeyTake::JumpQueue;
  if (quit == QuitKeys::QAndEscape && key == keys::kEscape) return KeyTake::JumpQueue;
  return KeyTake::Queue;
}

InstrumentKeyIntake::InstrumentKeyIntake(Console& console, KeyReading reading, QuitKeys quit)
    : console_(console), previous_(console.setKeyIntake([reading, quit](const TypedKey& typed) {
        return instrumentKeyTake(typed, reading, quit);
      })) {}

InstrumentKeyIntake::~InstrumentKeyIntake() { console_.setKeyIntake(std::move(previous_)); }

}  // namespace tunedeck
