// Reads any bytes as a MIDI file. Beyond crashes and sanitizer reports it
// stops on a score that breaks what the reader promises: notes in the order
// they start, each ending no earlier than it began, on a track that was read.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "sound/render/midi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunedeck;
  const auto read = readMidiFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const auto* failure = std::get_if<std::string>(&read)) {
    if (failure->empty()) __builtin_trap();
    return 0;
  }
  const MidiScore& score = std::get<MidiScore>(read);
  if (!(score.ticksPerBeat > 0) || static_cast<int>(score.trackEnds.size()) != score.tracks) __builtin_trap();
  std::int64_t lastOn = 0;
  for (const MidiNote& note : score.notes) {
    if (note.on < lastOn || note.off < note.on || note.track < 1 || note.track > score.tracks) __builtin_trap();
    if (note.channel < 1 || note.channel > 16 || note.key < 0 || note.key > 127) __builtin_trap();
    if (note.off > score.trackEnds[static_cast<std::size_t>(note.track - 1)]) __builtin_trap();
    lastOn = note.on;
  }
  return 0;
}
