#pragma once
// The tables that map a note's three numbers to the two-character names the
// grid shows. Loading looks numbers up by exact single-precision equality;
// the editing keys take number and name together from the same rows.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "songfile/notes.h"

namespace tunedeck {

struct NameEntry {
  float value;
  std::string_view name;
};

// Base frequencies of the octave below octave 1; 0 is a rest.
// clang-format off
inline constexpr std::array<NameEntry, 13> kNoteNameTable{{
    {kNoteBaseFrequencies[0], "C "}, {kNoteBaseFrequencies[1], "C#"},  {kNoteBaseFrequencies[2], "D "},
    {kNoteBaseFrequencies[3], "D#"}, {kNoteBaseFrequencies[4], "E "},  {kNoteBaseFrequencies[5], "F "},
    {kNoteBaseFrequencies[6], "F#"}, {kNoteBaseFrequencies[7], "G "},  {kNoteBaseFrequencies[8], "G#"},
    {kNoteBaseFrequencies[9], "A "}, {kNoteBaseFrequencies[10], "A#"}, {kNoteBaseFrequencies[11], "B "},
    {0.0f, "~~"},
}};

// Octave n has the factor 2 to the n; 0 is a note without octave.
inline constexpr std::array<NameEntry, 7> kOctaveTable{{
    {2.0f, "1 "}, {4.0f, "2 "}, {8.0f, "3 "}, {16.0f, "4 "}, {32.0f, "5 "}, {64.0f, "6 "}, {0.0f, "--"},
}};

// Lengths in clock ticks; the first ten rows are the duration keys 1-9 and 0 in order.
inline constexpr std::array<NameEntry, 11> kDurationTable{{
    {length::kWhole, "Wn"},       {length::kHalf, "Hn"},         {length::kQuarter, "Qn"},
    {length::kEighth, "En"},      {length::kSixteenth, "16"},    {length::kThirtySecond, "32"},
    {length::kSixtyFourth, "64"}, {length::kDottedHalf, "H."},   {length::kDottedQuarter, "Q."},
    {length::kDottedEighth, "E."}, {0.0f, "--"},
}};
// clang-format on

// The name of a value that is exactly in the table, or nothing.
constexpr std::optional<std::string_view> nameOf(std::span<const NameEntry> table, float value) {
  for (const NameEntry& entry : table)
    if (entry.value == value) return entry.name;
  return std::nullopt;
}

// The row of a name; the callers only ask for names that are in the table.
constexpr const NameEntry& entryNamed(std::span<const NameEntry> table, std::string_view name) {
  for (const NameEntry& entry : table)
    if (entry.name == name) return entry;
  return table.back();
}

}  // namespace tunedeck
