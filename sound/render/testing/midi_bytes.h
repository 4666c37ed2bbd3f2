#pragma once
// Standard MIDI Files made by hand for tests: a header, tracks of events
// given as delta times and bytes, and the quantities between them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tunedeck::testing {

// A variable-length quantity: seven bits a byte, the high bit on all but the last.
inline std::string midiQuantity(std::uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) out.insert(out.begin(), static_cast<char>((value & 0x7F) | 0x80));
  return out;
}

inline std::string midiBytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

inline std::string bigEndian(std::uint32_t value, int count) {
  std::string out;
  for (int i = count - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// One event: its delta time and its bytes.
struct MidiEvent {
  std::uint32_t delta = 0;
  std::string bytes;
};

inline std::string midiTrack(const std::vector<MidiEvent>& events) {
  std::string data;
  for (const MidiEvent& event : events) data += midiQuantity(event.delta) + event.bytes;
  return "MTrk" + bigEndian(static_cast<std::uint32_t>(data.size()), 4) + data;
}

inline std::string midiHeader(int format, int tracks, int division) {
  return "MThd" + bigEndian(6, 4) + bigEndian(static_cast<std::uint32_t>(format), 2) +
         bigEndian(static_cast<std::uint32_t>(tracks), 2) + bigEndian(static_cast<std::uint32_t>(division), 2);
}

inline std::string midiFile(int division, const std::vector<std::vector<MidiEvent>>& tracks) {
  std::string file = midiHeader(tracks.size() == 1 ? 0 : 1, static_cast<int>(tracks.size()), division);
  for (const auto& track : tracks) file += midiTrack(track);
  return file;
}

inline std::string noteOn(int key, int channel = 1, int velocity = 100) {
  return midiBytes({0x90 | (channel - 1), key, velocity});
}
inline std::string noteOff(int key, int channel = 1) { return midiBytes({0x80 | (channel - 1), key, 64}); }
inline std::string endOfTrack() { return midiBytes({0xFF, 0x2F, 0x00}); }
inline std::string tempo(std::uint32_t microseconds) {
  return midiBytes({0xFF, 0x51, 0x03}) + bigEndian(microseconds, 3);
}

}  // namespace tunedeck::testing
