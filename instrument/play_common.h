#pragma once
// What the audition loop and sustain mode share: note lengths chosen with the
// digit keys, the blocking key wait, tone rounding and record writing.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "songfile/format/song_file.h"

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

// The length a digit key selects in the given table, or nothing.
std::optional<NoteLength> lengthForKey(std::span<const DurationKey> table, std::string_view key);

// The oldest queued key; while the queue is empty the console sleeps until a
// key arrives, so a loop that only waits for the user uses no processor time.
std::string waitForTypedKey(Console& console);

// The nearest whole hertz, a tie going to the even number.
int nearestHertz(float frequency);

// Writes the record to the open song file when the activity records; Done otherwise.
Outcome recordWhenRecording(const Shell& shell, const NoteRecord& record);

}  // namespace tunedeck
