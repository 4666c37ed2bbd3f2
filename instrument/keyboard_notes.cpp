#include "instrument/keyboard_notes.h"

#include "instrument/instrument_keys.h"

namespace tunedeck {
namespace {

constexpr int kSemitones = 12;
// The C of octave 1 and the upper C of octave 5, the highest octave.
constexpr int kLowestNote = 36;
constexpr int kUpperC = 96;
// Note n lies in octave n / 12 - 2: 36-47 in octave 1, 84-95 in octave 5.
constexpr int kOctaveOffset = 2;

InstrumentInput inputOf(const TypedKey& typed, KeyReading reading) {
  if (typed.note) return {{}, noteAtOctaveFor(*typed.note)};
  return {instrumentKey(typed, reading), std::nullopt};
}

}  // namespace

NoteAtOctave noteAtOctaveFor(int midiNote) {
  while (midiNote < kLowestNote) midiNote += kSemitones;
  while (midiNote > kUpperC) midiNote -= kSemitones;
  if (midiNote == kUpperC) return {PianoKey::UpperC, kHighestOctave};
  return {static_cast<PianoKey>(midiNote % kSemitones), midiNote / kSemitones - kOctaveOffset};
}

InstrumentInput readInstrumentInput(Shell& shell) {
  return inputOf(shell.console.readTypedKey(), shell.instrumentKeys);
}

InstrumentInput pollInstrumentInput(Shell& shell) {
  while (const std::optional<TypedKey> typed = shell.console.pollTypedKey()) {
    if (InstrumentInput input = inputOf(*typed, shell.instrumentKeys); !input.empty()) return input;
  }
  return {};
}

}  // namespace tunedeck
