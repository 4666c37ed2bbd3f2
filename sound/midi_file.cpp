/*
 * Turns a list of timed tones into the bytes of a complete MIDI file. midiFileOf walks the tones
 * in order, merges joined ones, and has midiPitchOf and midiTickOf work out pitch and times for
 * the events a TrackWriter collects. The writer keeps the tick of its last event, so events must
 * be appended in time order. The headers are put together last, once the track's length is known.
 */
#include "sound/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tunedeck {
namespace {

constexpr int kCentreBend = 8192;
constexpr double kBendPerSemitone = 4096;  // a range of ±2 semitones in 14 bits
constexpr double kBendRangeSemitones = 2;
constexpr int kA440Key = 69;
constexpr int kHighestKey = 127;
constexpr int kVelocity = 100;
constexpr int kSquareLeadProgram = 80;  // General MIDI 81, "Lead 1 (square)", counted from 0
constexpr std::int64_t kMidiTicksPerSecond = 364;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The rate cannot change alone: 91 ticks a quarter at four quarters a second make 364.
static_assert(kMidiTicksPerSecond * kMidiMicrosecondsPerQuarter == kMidiTicksPerQuarter * 1'000'000);
static_assert(kMidiTicksPerSecond * 10 == kMidiTicksPerClockTick * 182);

// Status bytes on channel 1.
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kController = 0xB0;
constexpr unsigned char kProgramChange = 0xC0;
constexpr unsigned char kPitchBend = 0xE0;

// The nearest MIDI tick of a time after the start, rounded on its own.
std::int64_t midiTickOf(Nanos sinceStart) {
  const std::int64_t ns = sinceStart.count();
  const std::int64_t seconds = ns / kNanosPerSecond;
  const std::int64_t rest = ns % kNanosPerSecond;
  // Whole seconds are converted apart because the full nanosecond count times 364 would overflow
  // 64 bits after about 293 days.
  return seconds * kMidiTicksPerSecond + (rest * kMidiTicksPerSecond + kNanosPerSecond / 2) / kNanosPerSecond;
}

// A track's events with their delta times, written as they come.
class TrackWriter {
 public:
  void at(std::int64_t tick) {
    std::int64_t delta = tick - now_;
    now_ = tick;
    // A variable-length quantity: seven bits a byte, the high bit on all but the last.
    unsigned char groups[10];
    int count = 0;
    // Groups come out lowest first and are written in reverse: a delta of 200 is stored as 0x48,
    // 0x01 and written as 0x81 0x48. The body runs once even for 0, which still needs a byte.
    do {
      groups[count++] = static_cast<unsigned char>(delta & 0x7F);
      delta >>= 7;
    } while (delta > 0);
    while (count > 1) bytes_ += static_cast<char>(groups[--count] | 0x80);
    bytes_ += static_cast<char>(groups[0]);
  }
  void event(std::int64_t tick, std::initializer_list<unsigned char> data) {
    at(tick);
    for (const unsigned char byte : data) bytes_ += static_cast<char>(byte);
  }
  void bend(std::int64_t tick, int value) {
    // The low seven bits go first, so the centre, 8192, is sent as 0x00 0x40. A value above 16383
    // would set the high bit of a data byte.
    event(tick, {kPitchBend, static_cast<unsigned char>(value & 0x7F), static_cast<unsigned char>(value >> 7)});
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::int64_t now_ = 0;
};

void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void writeSetup(TrackWriter& track) {
  constexpr std::uint32_t tempo = kMidiMicrosecondsPerQuarter;
  track.event(0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(tempo >> 16), static_cast<unsigned char>(tempo >> 8),
                  static_cast<unsigned char>(tempo)});
  track.event(0, {kProgramChange, kSquareLeadProgram});
  // RPN 0 (pitch-bend range) to 2 semitones and 0 cents, then no RPN selected.
  track.event(0, {kController, 101, 0});
  track.event(0, {kController, 100, 0});
  // Data entry acts on the parameter selected just before, so the order matters.
  track.event(0, {kController, 6, 2});
  track.event(0, {kController, 38, 0});
  track.event(0, {kController, 101, 127});
  track.event(0, {kController, 100, 127});
}

void writeNote(TrackWriter& track, const MidiPitch& pitch, std::int64_t on, std::int64_t off) {
  const auto key = static_cast<unsigned char>(pitch.key);
  // The bend precedes the note-on so the note starts in tune, and is undone only after the
  // note-off. A note at the centre can skip both because every note leaves the bend there.
  if (pitch.bend != kCentreBend) track.bend(on, pitch.bend);
  track.event(on, {kNoteOn, key, kVelocity});
  track.event(off, {kNoteOff, key, 0});
  if (pitch.bend != kCentreBend) track.bend(off, kCentreBend);
}

}  // namespace

std::optional<MidiPitch> midiPitchOf(int frequency) {
  if (frequency <= 0) return std::nullopt;
  const double semitones = kA440Key + 12 * std::log2(frequency / 440.0);
  // Clamping the key leaves the excess to the bend: 14080 Hz is 129 semitones, so key 127 and a
  // rest of 2, whose bend of 16384 is cut to 16383.
  const int key = std::clamp(static_cast<int>(std::lround(semitones)), 0, kHighestKey);
  const double rest = semitones - key;
  if (std::abs(rest) > kBendRangeSemitones) return std::nullopt;
  const int bend = std::clamp(kCentreBend + static_cast<int>(std::lround(rest * kBendPerSemitone)), 0, 16383);
  return MidiPitch{key, bend};
}

std::string midiFileOf(std::span<const ScheduledTone> tones, Nanos from, Nanos end) {
  TrackWriter track;
  writeSetup(track);
  for (std::size_t i = 0; i < tones.size();) {
    const ScheduledTone& first = tones[i];
    // A run of joined tones of one frequency is one note.
    std::size_t last = i;
    while (last + 1 < tones.size() && tones[last + 1].frequency == first.frequency &&
           tones[last + 1].start == tones[last].end) {
      ++last;
    }
    const std::optional<MidiPitch> pitch = midiPitchOf(first.frequency);
    const std::int64_t on = midiTickOf(first.start - from);
    const std::int64_t off = midiTickOf(tones[last].end - from);
    // A rest, frequency 0, has no pitch and writes nothing; the next event's delta spans it. A
    // tone whose ends round to one tick is dropped too.
    if (pitch && off > on) writeNote(track, *pitch, on, off);
    i = last + 1;
  }
  track.event(std::max<std::int64_t>(midiTickOf(end - from), 0), {0xFF, 0x2F, 0x00});

  std::string file = "MThd";
  putBigEndian(file, 6, 4);
  putBigEndian(file, 0, 2);  // format 0
  putBigEndian(file, 1, 2);  // one track
  putBigEndian(file, kMidiTicksPerQuarter, 2);
  file += "MTrk";
  putBigEndian(file, static_cast<std::uint32_t>(track.bytes().size()), 4);
  file += track.bytes();
  return file;
}

}  // namespace tunedeck
