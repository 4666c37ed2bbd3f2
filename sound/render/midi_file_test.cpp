#include "sound/render/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "music/tone_generator.h"

namespace tunedeck {
namespace {

TEST(MidiFile, NearestKeyAndTheBendForTheRest) {
  struct Case {
    int frequency;
    std::optional<MidiPitch> pitch;
  };
  // Key 69 is 440 Hz; 4096 bend steps are a semitone.
  // clang-format off
  const Case cases[] = {
      {440, MidiPitch{69, 8192}},   {262, MidiPitch{60, 8293}},   {92, MidiPitch{42, 7809}},
      {831, MidiPitch{80, 8225}},   {3968, MidiPitch{107, 8495}}, {37, MidiPitch{26, 8754}},
      {466, MidiPitch{70, 8167}},   {12543, MidiPitch{127, 8187}},
      // Past the highest key the bend carries on, up to its two semitones.
      {13000, MidiPitch{127, 10725}}, {14080, MidiPitch{127, 16383}},
      {14100, std::nullopt},        {32767, std::nullopt},        {0, std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(midiPitchOf(c.frequency), c.pitch) << c.frequency << " Hz";
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

TEST(MidiFile, OneNoteAndARest) {
  // 262 Hz for 9 ticks (a quarter: 396 MIDI ticks), then 2.25 ticks of silence (99).
  const Nanos noteEnd = ticksToNanos(9);
  const Nanos end = ticksToNanos(11.25);
  const std::vector<ScheduledTone> tones = {{262, Nanos(0), noteEnd}, {0, noteEnd, end}};
  const std::string track = bytes({
      0x00, 0xFF, 0x51, 0x03, 0x07, 0x8B, 0xA9,        // 494505 us a quarter
      0x00, 0xC0, 0x50,                                // square lead
      0x00, 0xB0, 0x65, 0x00, 0x00, 0xB0, 0x64, 0x00,  // RPN 0
      0x00, 0xB0, 0x06, 0x02, 0x00, 0xB0, 0x26, 0x00,  // 2 semitones, 0 cents
      0x00, 0xB0, 0x65, 0x7F, 0x00, 0xB0, 0x64, 0x7F,  // no RPN
      0x00, 0xE0, 0x65, 0x40,                          // bend 8293
      0x00, 0x90, 0x3C, 0x64,                          // key 60 on
      0x83, 0x0C, 0x80, 0x3C, 0x00,                    // 396 ticks later, off
      0x00, 0xE0, 0x00, 0x40,                          // bend back to the centre
      0x63, 0xFF, 0x2F, 0x00,                          // the end, 99 ticks later
  });
  const std::string expected = bytes({'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                      1,   0x01, 0x8C, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<int>(track.size())}) +
                               track;
  EXPECT_TRUE(midiFileOf(tones, Nanos(0), end) == expected);
}

TEST(MidiFile, JoinedTonesOfOneFrequencyAreOneNote) {
  const Nanos tick = ticksToNanos(1);
  const std::vector<ScheduledTone> tones = {{440, Nanos(0), tick}, {440, tick, 2 * tick}, {440, 3 * tick, 4 * tick}};
  const std::string file = midiFileOf(tones, Nanos(0), 4 * tick);
  int notesOn = 0;
  for (std::size_t i = 0; i + 2 < file.size(); ++i) {
    if (file.compare(i, 3, bytes({0x90, 69, 100})) == 0) ++notesOn;
  }
  EXPECT_EQ(notesOn, 2) << "the first two join, the third follows a gap";
}

// A track's events as a reader meets them: the time of each from the start,
// its status byte, and the length of the delta time's quantity.
struct TrackEvent {
  std::int64_t tick = 0;
  int status = 0;
  int deltaBytes = 0;
};

std::vector<TrackEvent> trackEvents(const std::string& file) {
  std::vector<TrackEvent> events;
  std::size_t at = 22;  // past the header chunk and the track chunk's header
  std::int64_t tick = 0;
  const auto byte = [&file](std::size_t i) { return static_cast<unsigned char>(file.at(i)); };
  while (at < file.size()) {
    TrackEvent event;
    std::int64_t delta = 0;
    do {
      delta = delta << 7 | (byte(at) & 0x7F);
      ++event.deltaBytes;
    } while (byte(at++) & 0x80);
    tick += delta;
    event.tick = tick;
    event.status = byte(at++);
    if (event.status == 0xFF) {
      event.status = 0xFF00 | byte(at);
      at += 2 + byte(at + 1);  // type, length, data
    } else {
      at += (event.status & 0xF0) == 0xC0 ? 1 : 2;
    }
    events.push_back(event);
  }
  return events;
}

TEST(MidiFile, EveryToneOfTheQueueStartsAndEndsOnAWholeTick) {
  // 1/22 clock ticks, the generator's steps, in lengths the songs give:
  // quarter gaps of 5.5/22 and 49.5/22 played as 6 and 50, notes of 1 to 36 ticks.
  const std::int64_t lengths[] = {22, 6, 198, 50, 99, 25, 792, 198, 1, 13, 44, 396};
  std::vector<ScheduledTone> tones;
  std::vector<std::int64_t> expectedOns;
  std::int64_t units = 0;
  for (int round = 0; round < 50; ++round) {
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
      const int frequency = i % 2 == 0 ? 440 : 0;
      if (frequency != 0) expectedOns.push_back(2 * units);
      tones.push_back({frequency, lengthUnitsToNanos(units), lengthUnitsToNanos(units + lengths[i])});
      units += lengths[i];
    }
  }
  std::vector<std::int64_t> ons;
  for (const TrackEvent& event : trackEvents(midiFileOf(tones, Nanos(0), lengthUnitsToNanos(units)))) {
    if (event.status == 0x90) ons.push_back(event.tick);
  }
  EXPECT_EQ(ons, expectedOns) << "each note at twice its place in 1/22 ticks";
}

TEST(MidiFile, ALongRestIsSplitSoEveryDeltaFitsInFourBytes) {
  struct Case {
    std::int64_t restTicks;  // MIDI ticks of silence before the note (even: whole 1/22 ticks)
    int emptyEvents;         // the empty text events that carry the wait on
  };
  const Case cases[] = {
      {kMidiLongestDelta - 1, 0},
      {kMidiLongestDelta + 1, 1},
      {3 * kMidiLongestDelta + 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restTicks);
    const Nanos noteStart = lengthUnitsToNanos(c.restTicks / 2);
    const Nanos noteEnd = lengthUnitsToNanos(c.restTicks / 2 + 22);
    const std::vector<ScheduledTone> tones = {{0, Nanos(0), noteStart}, {440, noteStart, noteEnd}};
    int emptyEvents = 0;
    std::optional<std::int64_t> on;
    for (const TrackEvent& event : trackEvents(midiFileOf(tones, Nanos(0), noteEnd))) {
      EXPECT_LE(event.deltaBytes, 4) << "at tick " << event.tick;
      if (event.status == 0xFF01) ++emptyEvents;
      if (event.status == 0x90) on = event.tick;
    }
    EXPECT_EQ(emptyEvents, c.emptyEvents);
    EXPECT_EQ(on, c.restTicks);
  }
}

}  // namespace
}  // namespace tunedeck
