#pragma once
// The thirteen playable keys of the keyboard instrument: the middle octave of
// the piano picture and the C above it, with their screen data, computer keys
// and base frequencies.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "songfile/notes.h"

namespace tunedeck {

enum class PianoKey { C, CSharp, D, DSharp, E, F, FSharp, G, GSharp, A, ASharp, B, UpperC };

// The octaves the instrument plays in, octave factors 2 to 32.
inline constexpr int kLowestOctave = 1;
inline constexpr int kHighestOctave = 5;

// How a lit key is painted on rows 8-12 from its key column.
enum class KeyShape { WhiteLeft, WhiteMiddle, WhiteRight, Black };

struct PianoKeyInfo {
  PianoKey key;
  std::string_view name;  // shown on row 18
  char computerKey;       // compared after upper-casing
  KeyShape shape;
  int keyColumn;        // leftmost column of the lit shape
  float baseFrequency;  // pitch in the reference octave, as in the song files
};

// clang-format off
inline constexpr std::array<PianoKeyInfo, 13> kPianoKeys{{
  {PianoKey::C,      "C",  'F',  KeyShape::WhiteLeft,   30, kNoteBaseFrequencies[0]},
  {PianoKey::CSharp, "C#", 'T',  KeyShape::Black,       32, kNoteBaseFrequencies[1]},
  {PianoKey::D,      "D",  'G',  KeyShape::WhiteMiddle, 33, kNoteBaseFrequencies[2]},
  {PianoKey::DSharp, "D#", 'Y',  KeyShape::Black,       35, kNoteBaseFrequencies[3]},
  {PianoKey::E,      "E",  'H',  KeyShape::WhiteRight,  36, kNoteBaseFrequencies[4]},
  {PianoKey::F,      "F",  'J',  KeyShape::WhiteLeft,   39, kNoteBaseFrequencies[5]},
  {PianoKey::FSharp, "F#", 'I',  KeyShape::Black,       41, kNoteBaseFrequencies[6]},
  {PianoKey::G,      "G",  'K',  KeyShape::WhiteMiddle, 42, kNoteBaseFrequencies[7]},
  {PianoKey::GSharp, "G#", 'O',  KeyShape::Black,       44, kNoteBaseFrequencies[8]},
  {PianoKey::A,      "A",  'L',  KeyShape::WhiteMiddle, 45, kNoteBaseFrequencies[9]},
  {PianoKey::ASharp, "A#", 'P',  KeyShape::Black,       47, kNoteBaseFrequencies[10]},
  {PianoKey::B,      "B",  ';',  KeyShape::WhiteRight,  48, kNoteBaseFrequencies[11]},
  {PianoKey::UpperC, "C",  '\'', KeyShape::WhiteLeft,   51, kNoteBaseFrequencies[0]},
}};
// clang-format on

constexpr const PianoKeyInfo& pianoKeyInfo(PianoKey key) { return kPianoKeys[static_cast<std::size_t>(key)]; }

// Each name stands in the middle of its three-column cell of the key-map table.
constexpr int nameColumn(PianoKey key) { return 17 + 4 * static_cast<int>(key); }

// The piano key a typed key plays, or nothing; the key is compared whole, so
// an extended key whose scan code looks like ';' plays nothing.
std::optional<PianoKey> pianoKeyFor(std::string_view upperCasedKey);

}  // namespace tunedeck
