#pragma once
// A tone timeline as a Standard MIDI File (format 0, one track on channel 1).
// Division 91 and a tempo of 250000 microseconds per quarter make a MIDI tick
// 1/364 s, so a clock tick of 1/18.2 s is exactly 20 MIDI ticks. Each tone is
// the nearest key with a pitch bend for the rest (bend range set to ±2
// semitones by RPN 0, the bend put back to the centre after each note), on
// the square-wave lead; silences are rests.

#include <optional>
#include <span>
#include <string>

#include "tones/audio_output.h"

namespace tunedeck {

inline constexpr int kMidiTicksPerQuarter = 91;
inline constexpr int kMidiMicrosecondsPerQuarter = 250'000;
inline constexpr int kMidiTicksPerClockTick = 20;

// The key and the bend that sound a frequency: key 69 is 440 Hz; the bend is
// 8192 at the centre, 8192 ± 4096 per semitone.
struct MidiPitch {
  int key = 0;
  int bend = 8192;
  friend bool operator==(const MidiPitch&, const MidiPitch&) = default;
};

// The pitch of a tone; none for a tone beyond the keys 0-127 and their bends.
std::optional<MidiPitch> midiPitchOf(int frequency);

// The file's bytes. Times count from `from`, each rounded to the nearest MIDI
// tick on its own, so no error builds up; the track ends at `end`. Tones of
// one frequency that join are one note, as they sound as one unbroken wave.
std::string midiFileOf(std::span<const ScheduledTone> tones, Nanos from, Nanos end);

}  // namespace tunedeck
