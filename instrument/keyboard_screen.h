#pragma once
// The keyboard instrument's screen: the status box and key-map table drawn
// once per activity, the indicator fields the play loops rewrite, and the
// marking of the note just played on the piano picture (columns 30-53).

#include <string_view>

#include "console/console.h"
#include "instrument/piano_keys.h"

namespace tunedeck {

enum class Switch : bool { Off, On };

// The three texts of the tremolo field.
enum class TremoloText {
  Off,          // "Trem OFF": entering normal mode, leaving sustain mode
  SwitchedOn,   // "Tremelo   "
  SwitchedOff,  // "Trem OFF  "
};

// Draws the status box, the key-map table and their shadows over a screen
// that already shows the piano picture.
void drawKeyboardScreen(Console& console);

// Each leaves the colour at 14 on 6.
void resetNoteNames(Console& console);
void resetKeys(Console& console);

void highlightKey(Console& console, PianoKey key);
// Lights the key and its name; every other key and name goes back to normal.
void markNote(Console& console, PianoKey key);

void showSustain(Console& console, Switch sustain);
void showTremolo(Console& console, TremoloText text);
void showVibrato(Console& console, Switch vibrato);
void showQuitHint(Console& console);
// octave 1-5
void showOctave(Console& console, int octave);
// label: one of the 8-character duration names
void showDuration(Console& console, std::string_view label);

}  // namespace tunedeck
