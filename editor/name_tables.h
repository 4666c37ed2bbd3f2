#pragma once
// The tables that map a note's three numbers to the two-character names the
// grid shows. Loading looks numbers up by exact single-precision equality;
// the editing keys take number and name together from the same rows.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tunedeck {

struct NameEntry {
  float value;
  std::string_view name;
};

// Base frequencies of the octave below octave 1; 0 is a rest.
// clang-format off
inline constexpr std::array<NameEntry, 13> kNoteNameTable{{
    {32.7f, "C "}, {35.0f, "C#"},     {36.7f, "D "}, {38.9f, "D#"},     {41.2f, "E "}, {43.65f, "F "},
    {46.25f, "F#"}, {49.0f, "G "},    {51.925f, "G#"}, {55.0f, "A "},   {58.275f, "A#"}, {62.0f, "B "},
    {0.0f, "~~"},
}};

// Octave n has the factor 2 to the n; 0 is a note without octave.
inline constexpr std::array<NameEntry, 7> kOctaveTable{{
    {2.0f, "1 "}, {4.0f, "2 "}, {8.0f, "3 "}, {16.0f, "4 "}, {32.0f, "5 "}, {64.0f, "6 "}, {0.0f, "--"},
}};

// Lengths in clock ticks; the first ten rows are the duration keys 1-9 and 0 in order.
inline constexpr std::array<NameEntry, 11> kDurationTable{{
    {36.0f, "Wn"}, {18.0f, "Hn"}, {9.0f, "Qn"},  {4.5f, "En"},  {2.25f, "16"}, {1.125f, "32"},
    {0.5625f, "64"}, {27.0f, "H."}, {13.5f, "Q."}, {6.75f, "E."}, {0.0f, "--"},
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
