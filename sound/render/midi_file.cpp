#include "sound/render/midi_file.h"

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
// 18.2 clock ticks a second, 44 MIDI ticks each: 8008 MIDI ticks in ten seconds.
constexpr std::int64_t kMidiTicksPerTenSeconds = 8008;
constexpr std::int64_t kNanosPerTenSeconds = 10'000'000'000;
static_assert(kMidiTicksPerQuarter == 9 * kMidiTicksPerClockTick, "a quarter note is 9 clock ticks");
static_assert(kMidiTicksPerClockTick == 2 * 22, "a 1/22 tick of the tone queue is 2 MIDI ticks");
static_assert(kMidiTicksPerTenSeconds == 182 * kMidiTicksPerClockTick);
// 9 ticks of 1/18.2 s are 494505.49 microseconds; the half microsecond a
// quarter is left out of the tempo, a drift of one second in 11 days.
static_assert(kMidiMicrosecondsPerQuarter == 9 * 10'000'000 / 182);
// Events are handed to the sink in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Status bytes on channel 1.
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kController = 0xB0;
constexpr unsigned char kProgramChange = 0xC0;
constexpr unsigned char kPitchBend = 0xE0;

// The nearest MIDI tick of a time after the start, rounded on its own.
std::int64_t midiTickOf(Nanos sinceStart) {
  const std::int64_t ns = sinceStart.count();
  const std::int64_t spans = ns / kNanosPerTenSeconds;
  const std::int64_t rest = ns % kNanosPerTenSeconds;
  return spans * kMidiTicksPerTenSeconds +
         (rest * kMidiTicksPerTenSeconds + kNanosPerTenSeconds / 2) / kNanosPerTenSeconds;
}

void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A variable-length quantity: seven bits a byte, the high bit on all but the last.
void putQuantity(std::string& out, std::int64_t value) {
  unsigned char groups[10];
  int count = 0;
  do {
    groups[count++] = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
  } while (value > 0);
  while (count > 1) out += static_cast<char>(groups[--count] | 0x80);
  out += static_cast<char>(groups[0]);
}

}  // namespace

std::optional<MidiPitch> midiPitchOf(int frequency) {
  if (frequency <= 0) return std::nullopt;
  const double semitones = kA440Key + 12 * std::log2(frequency / 440.0);
  const int key = std::clamp(static_cast<int>(std::lround(semitones)), 0, kHighestKey);
  const double rest = semitones - key;
  if (std::abs(rest) > kBendRangeSemitones) return std::nullopt;
  const int bend = std::clamp(kCentreBend + static_cast<int>(std::lround(rest * kBendPerSemitone)), 0, 16383);
  return MidiPitch{key, bend};
}

std::string midiFileHeader(std::uint32_t trackBytes) {
  std::string header = "MThd";
  putBigEndian(header, 6, 4);
  putBigEndian(header, 0, 2);  // format 0
  putBigEndian(header, 1, 2);  // one track
  putBigEndian(header, kMidiTicksPerQuarter, 2);
  header += "MTrk";
  putBigEndian(header, trackBytes, 4);
  return header;
}

MidiTrackWriter::MidiTrackWriter(Nanos from, const ByteSink& sink) : sink_(sink), from_(from) { writeSetup(); }

void MidiTrackWriter::at(std::int64_t tick) {
  std::int64_t delta = std::max<std::int64_t>(tick - now_, 0);
  now_ = std::max(now_, tick);
  // An empty text event does nothing: it is never sent to an instrument, and
  // unlike a marker or a controller no sequencer shows or plays it. It only
  // carries the longest delta on.
  while (delta > kMidiLongestDelta) {
    putQuantity(pending_, kMidiLongestDelta);
    pending_ += "\xFF\x01";
    pending_ += '\0';
    delta -= kMidiLongestDelta;
  }
  putQuantity(pending_, delta);
}

void MidiTrackWriter::event(std::int64_t tick, std::initializer_list<unsigned char> data) {
  at(tick);
  for (const unsigned char byte : data) pending_ += static_cast<char>(byte);
}

void MidiTrackWriter::writeSetup() {
  constexpr std::uint32_t tempo = kMidiMicrosecondsPerQuarter;
  event(0, {0xFF, 0x51, 0x03, static_cast<unsigned char>(tempo >> 16), static_cast<unsigned char>(tempo >> 8),
            static_cast<unsigned char>(tempo)});
  event(0, {kProgramChange, kSquareLeadProgram});
  // RPN 0 (pitch-bend range) to 2 semitones and 0 cents, then no RPN selected.
  event(0, {kController, 101, 0});
  event(0, {kController, 100, 0});
  event(0, {kController, 6, 2});
  event(0, {kController, 38, 0});
  event(0, {kController, 101, 127});
  event(0, {kController, 100, 127});
}

void MidiTrackWriter::writeRun() {
  const ScheduledTone& run = *run_;
  const std::optional<MidiPitch> pitch = midiPitchOf(run.frequency);
  const std::int64_t on = midiTickOf(run.start - from_);
  const std::int64_t off = midiTickOf(run.end - from_);
  if (!pitch || off <= on) return;
  const auto key = static_cast<unsigned char>(pitch->key);
  const auto bend = [this](std::int64_t tick, int value) {
    event(tick, {kPitchBend, static_cast<unsigned char>(value & 0x7F), static_cast<unsigned char>(value >> 7)});
  };
  if (pitch->bend != kCentreBend) bend(on, pitch->bend);
  event(on, {kNoteOn, key, kVelocity});
  event(off, {kNoteOff, key, 0});
  if (pitch->bend != kCentreBend) bend(off, kCentreBend);
}

bool MidiTrackWriter::flush() {
  if (failed_ || pending_.empty()) return !failed_;
  failed_ = !sink_(pending_);
  written_ += pending_.size();
  pending_.clear();
  return !failed_;
}

bool MidiTrackWriter::add(const ScheduledTone& tone) {
  if (failed_) return false;
  // A run of joined tones of one frequency is one note.
  if (run_ && tone.frequency == run_->frequency && tone.start == run_->end) {
    run_->end = tone.end;
    return true;
  }
  if (run_) writeRun();
  run_ = tone;
  return pending_.size() < kBlockBytes || flush();
}

bool MidiTrackWriter::finish(Nanos end) {
  if (failed_) return false;
  if (run_) writeRun();
  run_.reset();
  event(std::max<std::int64_t>(midiTickOf(end - from_), 0), {0xFF, 0x2F, 0x00});
  return flush();
}

std::string midiFileOf(std::span<const ScheduledTone> tones, Nanos from, Nanos end) {
  std::string track;
  MidiTrackWriter writer(from, [&track](std::string_view bytes) {
    track += bytes;
    return true;
  });
  for (const ScheduledTone& tone : tones) static_cast<void>(writer.add(tone));
  static_cast<void>(writer.finish(end));
  return midiFileHeader(static_cast<std::uint32_t>(track.size())) + track;
}

}  // namespace tunedeck
