#pragma once
// Music strings: the commands of `playMusic` read into a list of tones and
// silences in the tone queue's length unit. Pure: no clock, no sound.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tunedeck {

enum class MusicMode { Foreground, Background };

// How much of a note's length sounds; the rest is a silence.
enum class Articulation {
  Normal,    // 7/8
  Legato,    // all of it
  Staccato,  // 3/4
};

// The music state kept from string to string for the whole run.
struct MusicState {
  int tempo = 120;        // quarter notes per minute, 32-255
  int octave = 4;         // 0-6
  int defaultLength = 4;  // 1/n of a whole note, 1-64
  Articulation articulation = Articulation::Normal;
  MusicMode mode = MusicMode::Foreground;
};

// One entry of the tone queue: frequency 0 is a silence; units are 1/22 tick.
struct MusicEntry {
  int frequency = 0;
  std::int64_t units = 0;
  friend bool operator==(const MusicEntry&, const MusicEntry&) = default;
};

// The tone queue's length unit: 22 to a clock tick.
inline constexpr int kLengthUnitsPerTick = 22;

// The frequency in whole hertz of a note of the octave (-1 to 7 so that a
// flat C or a sharp B may step over the edge of octaves 0-6); semitone 0 is C.
int noteFrequency(int octave, int semitone);

// Reads a music string from left to right, updating the state, and returns
// its notes and pauses in order. Letters in either case, blanks skipped.
// T n, O n, L n, A-G (with #, + or - and a length n), P n, MB, MF, MN, ML, MS.
// A command whose number is missing or out of range, and any other
// character, is passed over: the rest of the string still plays.
std::vector<MusicEntry> readMusicString(std::string_view text, MusicState& state);

}  // namespace tunedeck
