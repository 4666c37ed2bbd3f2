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
  {'1', {36.0f,   "Whole   "}},
  {'2', {18.0f,   "Half    "}},
  {'3', {9.0f,    "Quarter "}},
  {'4', {4.5f,    "Eigth   "}},  // the program's own spelling
  {'5', {2.25f,   "1/16    "}},
  {'6', {1.125f,  "1/32    "}},
  {'7', {0.5625f, "1/64    "}},
}};
// clang-format on

// The length a digit key selects: one of the plain keys, or one of the
// mode's own keys; nothing for any other key.
std::optional<NoteLength> lengthForKey(std::span<const DurationKey> ownKeys, std::string_view key);

// The nearest whole hertz, a tie going to the even number.
int nearestHertz(float frequency);

// Writes the record to the open song file when the activity records; Done otherwise.
Outcome recordWhenRecording(const Shell& shell, const NoteRecord& record);

}  // namespace tunedeck
