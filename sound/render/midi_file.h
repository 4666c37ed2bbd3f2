#pragma once
// A tone timeline as a Standard MIDI File (format 0, one track on channel 1).
// A quarter note is the keyboard instrument's quarter of 9 clock ticks: a
// division of 396 and a tempo of 494505 microseconds per quarter make a
// clock tick 44 MIDI ticks and the tone queue's 1/22 tick exactly 2, so every
// tone starts and ends on a whole MIDI tick and the notes line up with the
// bars of a sequencer. Each tone is the nearest key with a pitch bend for the
// rest (bend range set to ±2 semitones by RPN 0, the bend put back to the
// centre after each note), on the square-wave lead; silences are rests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sound/render/byte_sink.h"
#include "music/audio_output.h"

namespace tunedeck {

inline constexpr int kMidiTicksPerQuarter = 396;
inline constexpr int kMidiMicrosecondsPerQuarter = 494'505;
inline constexpr int kMidiTicksPerClockTick = 44;
// The longest delta time a track's four-byte quantity can hold.
inline constexpr std::int64_t kMidiLongestDelta = 0x0FFF'FFFF;

// The key and the bend that sound a frequency: key 69 is 440 Hz; the bend is
// 8192 at the centre, 8192 ± 4096 per semitone.
struct MidiPitch {
  int key = 0;
  int bend = 8192;
  friend bool operator==(const MidiPitch&, const MidiPitch&) = default;
};

// The pitch of a tone; none for a tone beyond the keys 0-127 and their bends.
std::optional<MidiPitch> midiPitchOf(int frequency);

// The header chunk and the track chunk's own header, for a track of that many bytes.
std::string midiFileHeader(std::uint32_t trackBytes);

// The one track's events, written as the tones arrive, a block at a time, so
// that memory does not grow with the song. Times count from `from`, each
// rounded to the nearest MIDI tick on its own (on the tone queue's grid they
// are whole ticks already); tones of one frequency that join are one note,
// as they sound as one unbroken wave. A wait longer than a delta time can
// hold is split by empty text events.
class MidiTrackWriter {
 public:
  MidiTrackWriter(Nanos from, const ByteSink& sink);

  // The next tone, in time order, as it stays. False once the sink has failed.
  bool add(const ScheduledTone& tone);
  // Writes the last note and the end of the track at `end`.
  bool finish(Nanos end);
  // The track's bytes handed to the sink so far.
  std::uint64_t bytesWritten() const { return written_; }

 private:
  void at(std::int64_t tick);
  void event(std::int64_t tick, std::initializer_list<unsigned char> data);
  void writeSetup();
  void writeRun();
  bool flush();

  ByteSink sink_;
  Nanos from_;
  std::string pending_;  // events not yet handed to the sink
  std::uint64_t written_ = 0;
  bool failed_ = false;
  std::int64_t now_ = 0;              // the tick of the last event written
  std::optional<ScheduledTone> run_;  // joined tones of one frequency, not yet written
};

// The whole file's bytes, for a timeline held in memory.
std::string midiFileOf(std::span<const ScheduledTone> tones, Nanos from, Nanos end);

}  // namespace tunedeck
