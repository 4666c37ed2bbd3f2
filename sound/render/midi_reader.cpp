/*
 * Turns the bytes of a MIDI file into a score in one pass, or into one line that names the first
 * fault. The header gives the timing and the number of tracks; each track chunk is then cut out
 * and walked by a reader of its own, so its events cannot run on into the next chunk. A reader
 * that has failed gives zeros from then on, so code may read several values and check once, but it
 * must check before it uses them. The notes of all tracks gather in one vector, sorted by start
 * after the last track.
 */
#include "sound/render/midi_reader.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "sound/render/midi_file.h"

namespace tunedeck {
namespace {

constexpr std::string_view kHeaderId = "MThd";
constexpr std::string_view kTrackId = "MTrk";
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kHeaderBytes = 6;
// Four bytes of seven bits each hold at most 0x0FFFFFFF.
constexpr int kLongestQuantityBytes = 4;

constexpr std::string_view kCutShort = "the file is cut short";

// Reads bytes front to back; past the end, or after any fault, every read
// gives 0 and the first fault is kept.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  bool atEnd() const { return at_ >= bytes_.size() || failed(); }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  void fail(std::string_view what) {
    if (!failed()) failure_ = what;
  }
  std::size_t left() const { return bytes_.size() - at_; }
  // Leaves the byte unread, so that readTrack can tell a new status byte from the first data byte
  // of an event under running status.
  unsigned char peek() {
    if (at_ >= bytes_.size()) fail(kCutShort);
    return failed() ? 0 : static_cast<unsigned char>(bytes_[at_]);
  }
  unsigned char byte() {
    const unsigned char value = peek();
    if (!failed()) ++at_;
    return value;
  }
  std::uint32_t bigEndian(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | byte();
    return value;
  }
  // Seven bits a byte, the high part first, with the top bit set on all but the last: 0x83 0x60 is
  // 3 * 128 + 96 = 480. When the bytes run out, byte() gives 0, which looks like a last byte, so a
  // returned value counts only if failed() is false.
  std::int64_t quantity() {
    std::int64_t value = 0;
    for (int i = 0; i < kLongestQuantityBytes && !failed(); ++i) {
      const unsigned char next = byte();
      value = value << 7 | (next & 0x7F);
      if ((next & 0x80) == 0) return value;
    }
    fail("a length or delta time runs past four bytes");
    return 0;
  }
  std::string_view take(std::size_t count) {
    // Compared with what is left, so that no sum of position and count can overflow.
    if (count > left()) fail(kCutShort);
    if (failed()) return {};
    const std::string_view taken = bytes_.substr(at_, count);
    at_ += count;
    return taken;
  }
  // A data byte: below 128.
  int data() {
    const unsigned char value = byte();
    if ((value & 0x80) != 0) fail("a status byte where a data byte belongs");
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::string failure_;
};

// Notes still sounding, per channel and key, the first begun ended first.
using Sounding = std::map<std::pair<int, int>, std::deque<std::size_t>>;

constexpr int kMetaEvent = 0xFF;
constexpr int kEndOfTrack = 0x2F;
constexpr int kTextEvent = 0x01;
constexpr int kSystemExclusive = 0xF0;
constexpr int kSystemContinued = 0xF7;

// One track's events; the fault that ends it, or nothing.
std::string readTrack(std::string_view bytes, int track, MidiScore& score, std::vector<MidiNote>& notes) {
  ByteReader reader(bytes);
  // Kept per track, so a note-off ends only notes of its own track. It holds indices and not
  // pointers, since notes grows, and may move, while they sound.
  Sounding sounding;
  std::int64_t tick = 0;
  int status = 0;
  bool ended = false;
  while (!reader.atEnd() && !ended) {
    tick += reader.quantity();
    if ((reader.peek() & 0x80) != 0) {
      status = reader.byte();
    } else if (status == 0 && !reader.failed()) {
      reader.fail("a data byte has no status before it (running status with nothing to run on)");
    }
    if (reader.failed()) break;
    if (status == kMetaEvent) {
      const int type = reader.byte();
      const std::string_view text = reader.take(static_cast<std::size_t>(reader.quantity()));
      if (type == kEndOfTrack) ended = true;
      if (type == kTextEvent && text == kMidiRestText) score.restMarks.push_back({track, tick});
      status = 0;  // meta and system events cancel running status
      continue;
    }
    if (status == kSystemExclusive || status == kSystemContinued) {
      reader.take(static_cast<std::size_t>(reader.quantity()));
      status = 0;
      continue;
    }
    // 0xF0, 0xF7 and 0xFF are dealt with above, which leaves 0xF1-0xF6 and 0xF8-0xFE.
    if (status > kSystemExclusive) {
      reader.fail("a system message that does not belong in a file");
      break;
    }
    const int kind = status & 0xF0;
    const int channel = (status & 0x0F) + 1;
    const int first = reader.data();
    // These two kinds carry one data byte, the other channel messages two. A fault in that byte
    // ends the loop through atEnd().
    if (kind == 0xC0 || kind == 0xD0) continue;
    const int second = reader.data();
    if (reader.failed()) break;
    // A note-on of velocity 0 is a note-off and falls to the branch below.
    if (kind == 0x90 && second > 0) {
      sounding[{channel, first}].push_back(notes.size());
      notes.push_back({track, channel, first, tick, tick});
    } else if (kind == 0x80 || kind == 0x90) {
      auto found = sounding.find({channel, first});
      // A note-off with nothing sounding is ignored. An emptied queue stays in the map, hence the
      // second test.
      if (found != sounding.end() && !found->second.empty()) {
        notes[found->second.front()].off = tick;
        found->second.pop_front();
      }
    }
  }
  // Notes left sounding end with the track.
  for (auto& [where, started] : sounding) {
    for (const std::size_t index : started) notes[index].off = tick;
  }
  score.trackEnds.push_back(tick);
  return reader.failure();
}

std::variant<MidiScore, std::string> readScore(std::string_view bytes) {
  ByteReader reader(bytes);
  if (reader.left() < kChunkHeaderBytes || reader.take(kHeaderId.size()) != kHeaderId) return "not a MIDI file";
  const std::uint32_t headerLength = reader.bigEndian(4);
  if (headerLength < kHeaderBytes) return "the header chunk is too short";
  // The header is taken at its stated length, so bytes beyond the three fields are passed over and
  // the next chunk is found. If the take failed, the fields all read as 0, so reader is checked
  // before they are judged.
  ByteReader fields(reader.take(headerLength));
  const std::uint32_t format = fields.bigEndian(2);
  const std::uint32_t trackCount = fields.bigEndian(2);
  const std::uint32_t division = fields.bigEndian(2);
  if (reader.failed()) return reader.failure();
  if (format > 2) return "an unknown format " + std::to_string(format);
  MidiScore score;
  if ((division & 0x8000) != 0) {
    // SMPTE: frames a second (as a negative byte) times ticks a frame, at the program's own beat.
    const int frames = 256 - static_cast<int>(division >> 8);
    const int ticksPerFrame = static_cast<int>(division & 0xFF);
    if (ticksPerFrame == 0) return "a division of no ticks";
    // For 0xE728, 256 - 0xE7 is 25 frames of 0x28 = 40 ticks, so 1000 ticks a second. A frame byte
    // of 29 stands for the rate 29.97.
    score.ticksPerBeat = (frames == 29 ? 29.97 : frames) * ticksPerFrame * kMidiMicrosecondsPerBeat / 1e6;
  } else {
    if (division == 0) return "a division of no ticks";
    score.ticksPerBeat = division;
  }
  std::vector<MidiNote> notes;
  // Only track chunks count towards the header's number; whatever follows the last of them is not
  // looked at.
  while (!reader.atEnd() && score.tracks < static_cast<int>(trackCount)) {
    const std::string_view id = reader.take(4);
    const std::uint32_t length = reader.bigEndian(4);
    if (!reader.failed() && length > reader.left()) return "a chunk runs past the end of the file";
    const std::string_view data = reader.take(length);
    if (reader.failed()) return reader.failure();
    if (id != kTrackId) continue;  // chunks of other kinds are skipped, as the format asks
    ++score.tracks;
    if (std::string failure = readTrack(data, score.tracks, score, notes); !failure.empty()) {
      return "track " + std::to_string(score.tracks) + ": " + failure;
    }
  }
  if (reader.failed()) return reader.failure();
  if (score.tracks < static_cast<int>(trackCount)) return std::string(kCutShort);
  // A stable sort keeps notes that start together in the order they were read.
  std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) { return a.on < b.on; });
  score.notes = std::move(notes);
  return score;
}

}  // namespace

bool looksLikeMidiFile(std::string_view bytes) { return bytes.substr(0, kHeaderId.size()) == kHeaderId; }

std::variant<MidiScore, std::string> readMidiFile(std::string_view bytes) { return readScore(bytes); }

}  // namespace tunedeck
