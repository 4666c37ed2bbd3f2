#pragma once
// Reads the notes of a Standard MIDI File (formats 0, 1 and 2): every note
// with its track, channel, key and its start and end in the file's ticks,
// the tempo changes aside (a melody's note values do not change with them),
// and the text events that mark where rest records begin. Running status is
// followed; a file cut short, a data byte with no status before it, a delta
// time of more than four bytes or a chunk that runs past the end is no MIDI
// file and gets one line that says what is wrong.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunedeck {

struct MidiNote {
  int track = 0;    // from 1, in the file's order
  int channel = 0;  // 1-16
  int key = 0;
  std::int64_t on = 0;  // ticks from the start
  std::int64_t off = 0;
};

struct MidiMark {
  int track = 0;
  std::int64_t tick = 0;
};

struct MidiScore {
  // Ticks per beat; a file timed in SMPTE frames is taken at the program's own beat of 11.25 clock ticks.
  double ticksPerBeat = 0;
  int tracks = 0;
  std::vector<MidiNote> notes;          // in the order they start (ties: track, then the order in the track)
  std::vector<MidiMark> restMarks;      // the text events "rest"
  std::vector<std::int64_t> trackEnds;  // each track's end of track (its last event), index track - 1
};

// The score, or what makes the bytes no MIDI file.
std::variant<MidiScore, std::string> readMidiFile(std::string_view bytes);

// Whether the bytes begin as a Standard MIDI File does.
bool looksLikeMidiFile(std::string_view bytes);

}  // namespace tunedeck
