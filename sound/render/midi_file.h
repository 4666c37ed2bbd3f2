#pragma once
// A song as a Standard MIDI File (format 0, one track on channel 1), on the
// bar grid: a record's whole step, its tone and the quarter-length gap the
// players put after it, is its length in beats, so a quarter record is one
// beat and a song's notes line up with the bars of a sequencer. A division
// of 480 makes the step of every song length, down to the sixty-fourth, and
// its note-off at 4/5 of the step whole MIDI ticks. A record of length 1 (a
// one-tick step of sustain mode) is followed by no gap, as in Playback, so a
// held note is one unbroken note. Each tone is the nearest key with a pitch
// bend for the rest (bend range set to ±2 semitones by RPN 0, the bend put
// back to the centre after each note), on the square-wave lead. Each rest
// record starts with a text event "rest", so that rests in a row come back
// as the records they were.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sound/render/byte_sink.h"

namespace tunedeck {

inline constexpr int kMidiTicksPerBeat = 480;
// A beat is a quarter record's step: 9 + 2.25 clock ticks of 1/18.2 s.
inline constexpr double kClockTicksPerBeat = 11.25;
inline constexpr int kMidiMicrosecondsPerBeat = 618'132;
// The longest delta time a track's four-byte quantity can hold.
inline constexpr std::int64_t kMidiLongestDelta = 0x0FFF'FFFF;
// The text of the event that starts a rest record.
inline constexpr std::string_view kMidiRestText = "rest";

// The key and the bend that sound a frequency: key 69 is 440 Hz; the bend is
// 8192 at the centre, 8192 ± 4096 per semitone.
struct MidiPitch {
  int key = 0;
  int bend = 8192;
  friend bool operator==(const MidiPitch&, const MidiPitch&) = default;
};

// The pitch of a tone; none for a tone beyond the keys 0-127 and their bends.
std::optional<MidiPitch> midiPitchOf(int frequency);

// One record as the grid takes it: its tone in whole hertz (0: a rest) and its length in clock ticks.
struct MidiStep {
  int frequency = 0;
  double lengthTicks = 0;
};

// The clock ticks from a record's start to the next record's: its length
// and a quarter of it, or 1 for a one-tick step.
double gridStepTicks(double lengthTicks);

// The header chunk and the track chunk's own header, for a track of that many bytes.
std::string midiFileHeader(std::uint32_t trackBytes);

// The one track's events, written as the records arrive, a block at a time,
// so that memory does not grow with the song. Times are rounded to the
// nearest MIDI tick on their own; the song lengths fall on whole ticks. A
// wait longer than a delta time can hold is split by empty text events.
class MidiTrackWriter {
 public:
  // The track is named after the song.
  MidiTrackWriter(std::string_view trackName, const ByteSink& sink);

  // The next record. False once the sink has failed.
  bool add(const MidiStep& step);
  // Writes the last note and the end of the track at the end of the last step.
  bool finish();
  // The track's bytes handed to the sink so far.
  std::uint64_t bytesWritten() const { return written_; }

 private:
  struct Run {
    int frequency = 0;
    double on = 0;  // clock ticks from the song's start
    double off = 0;
  };
  void at(std::int64_t tick);
  void event(std::int64_t tick, std::initializer_list<unsigned char> data);
  void textEvent(std::int64_t tick, unsigned char type, std::string_view text);
  void writeSetup(std::string_view trackName);
  void writeRun();
  bool flush();

  ByteSink sink_;
  std::string pending_;  // events not yet handed to the sink
  std::uint64_t written_ = 0;
  bool failed_ = false;
  std::int64_t now_ = 0;    // the tick of the last event written
  double position_ = 0;     // where the next record starts, in clock ticks
  std::optional<Run> run_;  // the sounding note, not yet written
};

// The whole file's bytes, for a song held in memory.
std::string midiFileOf(std::span<const MidiStep> steps, std::string_view trackName);

}  // namespace tunedeck
