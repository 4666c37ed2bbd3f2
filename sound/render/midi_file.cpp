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
// 11.25 ticks of 1/18.2 s are 450,000,000/728 = 618131.87 microseconds,
// rounded; the 0.13 microsecond a beat is a drift of one second in 55 days.
static_assert(kClockTicksPerBeat == 11.25);
static_assert(kMidiMicrosecondsPerBeat == (450'000'000 + 728 / 2) / 728);
static_assert(kMidiTicksPerBeat % 80 == 0, "a sixty-fourth's step and its 4/5 are whole ticks");
// Events are handed to the sink in blocks of about this size.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr double kGapShare = 0.25;
constexpr double kJoinedStepTicks = 1;  // a one-tick step has no gap

// Status bytes on channel 1.
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kController = 0xB0;
constexpr unsigned char kProgramChange = 0xC0;
constexpr unsigned char kPitchBend = 0xE0;

// The nearest MIDI tick of a time in clock ticks from the song's start.
std::int64_t midiTickOf(double clockTicks) { return std::llround(clockTicks * kMidiTicksPerBeat / kClockTicksPerBeat); }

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
  putBigEndian(header, kMidiTicksPerBeat, 2);
  header += "MTrk";
  putBigEndian(header, trackBytes, 4);
  return header;
}

double gridStepTicks(double lengthTicks) {
  return lengthTicks == kJoinedStepTicks ? lengthTicks : lengthTicks * (1 + kGapShare);
}

MidiTrackWriter::MidiTrackWriter(std::string_view trackName, const ByteSink& sink) : sink_(sink) {
  writeSetup(trackName);
}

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

void MidiTrackWriter::textEvent(std::int64_t tick, unsigned char type, std::string_view text) {
  at(tick);
  pending_ += '\xFF';
  pending_ += static_cast<char>(type);
  putQuantity(pending_, static_cast<std::int64_t>(text.size()));
  pending_ += text;
}

void MidiTrackWriter::writeSetup(std::string_view trackName) {
  constexpr unsigned char kTrackName = 0x03;
  textEvent(0, kTrackName, trackName);
  // 4/4: four quarters a bar, the metronome on each (24 MIDI clocks), 8 thirty-seconds a quarter.
  event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});
  constexpr std::uint32_t tempo = kMidiMicrosecondsPerBeat;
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
  const Run& run = *run_;
  const std::optional<MidiPitch> pitch = midiPitchOf(run.frequency);
  const std::int64_t on = midiTickOf(run.on);
  const std::int64_t off = midiTickOf(run.off);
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

bool MidiTrackWriter::add(const MidiStep& step) {
  if (failed_) return false;
  const double start = position_;
  const double length = std::max(step.lengthTicks, 0.0);
  position_ += gridStepTicks(length);
  if (step.frequency == 0) {
    if (run_) writeRun();
    run_.reset();
    if (length > 0) textEvent(midiTickOf(start), 0x01, kMidiRestText);
  } else if (run_ && run_->frequency == step.frequency && run_->off == start) {
    // One-tick steps of one frequency sound as one unbroken wave: one note.
    run_->off = start + length;
  } else {
    if (run_) writeRun();
    run_ = Run{step.frequency, start, start + length};
  }
  return pending_.size() < kBlockBytes || flush();
}

bool MidiTrackWriter::finish() {
  if (failed_) return false;
  if (run_) writeRun();
  run_.reset();
  event(midiTickOf(position_), {0xFF, 0x2F, 0x00});
  return flush();
}

std::string midiFileOf(std::span<const MidiStep> steps, std::string_view trackName) {
  std::string track;
  MidiTrackWriter writer(trackName, [&track](std::string_view bytes) {
    track += bytes;
    return true;
  });
  for (const MidiStep& step : steps) static_cast<void>(writer.add(step));
  static_cast<void>(writer.finish());
  return midiFileHeader(static_cast<std::uint32_t>(track.size())) + track;
}

}  // namespace tunedeck
