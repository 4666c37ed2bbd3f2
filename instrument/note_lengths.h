#pragma once
// The lengths of the instrument's notes and rests, chosen with the digit
// keys: the plain keys 1-7 of both modes, and each mode's own keys.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "songfile/notes.h"

namespace tunedeck {

// The length of notes and rests, and its 8-character name for the duration field.
struct NoteLength {
  float durationTicks;
  std::string_view durationLabel;
  friend bool operator==(const NoteLength&, const NoteLength&) = default;
};

struct DurationKey {
  char key;
  NoteLength length;
};

// Keys 1-7, the same in both modes: whole note down to sixty-fourth.
// clang-format off
inline constexpr std::array<DurationKey, 7> kPlainDurationKeys{{
  {'1', {length::kWhole,        "Whole   "}},
  {'2', {length::kHalf,         "Half    "}},
  {'3', {length::kQuarter,      "Quarter "}},
  {'4', {length::kEighth,       "Eigth   "}},  // the program's own spelling
  {'5', {length::kSixteenth,    "1/16    "}},
  {'6', {length::kThirtySecond, "1/32    "}},
  {'7', {length::kSixtyFourth,  "1/64    "}},
}};
// clang-format on

// The length a digit key selects: one of the plain keys, or one of the
// mode's own keys; nothing for any other key.
std::optional<NoteLength> lengthForKey(std::span<const DurationKey> ownKeys, std::string_view key);

}  // namespace tunedeck
