#pragma once
// Notes from a musical keyboard in the keyboard instrument: each note-on
// plays as the computer key of its note name would, at the note's own
// octave, taken in its turn among the typed keys.

#include <optional>
#include <string>

#include "instrument/piano_keys.h"
#include "shell/shell.h"

namespace tunedeck {

// A piano key at an octave of its own (1-5), whatever octave A and Z chose.
struct NoteAtOctave {
  PianoKey key;
  int octave;
  // 2 to the power of the octave, as the keys' octave factor.
  float octaveFactor() const { return static_cast<float>(1 << octave); }
  friend bool operator==(const NoteAtOctave&, const NoteAtOctave&) = default;
};

// MIDI note 60 is C at octave 3 (262 Hz, as F there); 36-95 are octaves 1-5
// and 96 is the upper C at octave 5. A note outside is folded into that
// range by whole octaves, so every note plays.
NoteAtOctave noteAtOctaveFor(int midiNote);

// What the instrument reads: a key (as instrumentKey reads it), or a note.
struct InstrumentInput {
  std::string key;  // "" for a note, a key that means nothing, and nothing at all
  std::optional<NoteAtOctave> note;
  bool empty() const { return key.empty() && !note; }
};

// Waits for a key or a note and takes it.
InstrumentInput readInstrumentInput(Shell& shell);
// The oldest key that means something to the instrument, or note; empty
// when there is none. Never waits.
InstrumentInput pollInstrumentInput(Shell& shell);

}  // namespace tunedeck
