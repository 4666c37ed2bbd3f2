#pragma once
// What the audition loop and sustain mode share: note lengths chosen with the
// digit keys, the blocking key wait, tone rounding and record writing.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/furniture.h"
#include "shell/shell.h"
#include "songfile/notes.h"
#include "songfile/song_file.h"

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

// Writes the record to the open song file when the activity records; Done otherwise.
Outcome recordWhenRecording(const Shell& shell, const NoteRecord& record);

}  // namespace tunedeck
