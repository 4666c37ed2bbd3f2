/*
 * Turns a typed digit into a note length by searching two small tables in turn.
 */
#include "instrument/note_lengths.h"

namespace tunedeck {

namespace {

std::optional<NoteLength> lengthIn(std::span<const DurationKey> table, char key) {
  for (const DurationKey& entry : table) {
    if (entry.key == key) return entry.length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NoteLength> lengthForKey(std::span<const DurationKey> ownKeys, std::string_view key) {
  if (key.size() != 1) return std::nullopt;
  // Plain keys win, so a mode's own entry for '1' to '7' would never be reached.
  if (const std::optional<NoteLength> plain = lengthIn(kPlainDurationKeys, key[0])) return plain;
  return lengthIn(ownKeys, key[0]);
}

}  // namespace tunedeck
