#include "sound/render/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

TEST(MidiFile, AQuarterRecordIsOneBeat) {
  // 262 Hz for a quarter, then a quarter rest: each a beat of 480 ticks, the tone's off at 384.
  const std::vector<MidiStep> steps = {{262, 9}, {0, 9}};
  const std::string track = bytes({
      0x00, 0xFF, 0x03, 0x02, 'h',  'i',               // the track named after the song
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4
      0x00, 0xFF, 0x51, 0x03, 0x09, 0x6E, 0x94,        // 618132 us a beat
      0x00, 0xC0, 0x50,                                // square lead
      0x00, 0xB0, 0x65, 0x00, 0x00, 0xB0, 0x64, 0x00,  // RPN 0
      0x00, 0xB0, 0x06, 0x02, 0x00, 0xB0, 0x26, 0x00,  // 2 semitones, 0 cents
      0x00, 0xB0, 0x65, 0x7F, 0x00, 0xB0, 0x64, 0x7F,  // no RPN
      0x00, 0xE0, 0x65, 0x40,                          // bend 8293
      0x00, 0x90, 0x3C, 0x64,                          // key 60 on
      0x83, 0x00, 0x80, 0x3C, 0x00,                    // 384 ticks later, off
      0x00, 0xE0, 0x00, 0x40,                          // bend back to the centre
      0x60, 0xFF, 0x01, 0x04, 'r',  'e',  's',  't',   // the rest record, at the next beat
      0x83, 0x60, 0xFF, 0x2F, 0x00,                    // the end, a beat later
  });
  const std::string expected = bytes({'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                      1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<int>(track.size())}) +
                               track;
  EXPECT_TRUE(midiFileOf(steps, "hi") == expected);
}

// A track's events as a reader meets them: the time of each from the start,
// its status byte, the length of the delta time's quantity, and a text event's text.
struct TrackEvent {
  std::int64_t tick = 0;
  int status = 0;
  int deltaBytes = 0;
  std::string text;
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
      event.text = file.substr(at + 2, byte(at + 1));
      at += 2 + byte(at + 1);  // type, length, data
    } else {
      at += (event.status & 0xF0) == 0xC0 ? 1 : 2;
    }
    events.push_back(event);
  }
  return events;
}

TEST(MidiFile, EverySongLengthStepsOnWholeTicksWithItsOffAtFourFifths) {
  struct Case {
    float lengthTicks;
    double step;  // MIDI ticks from this record's start to the next one's
    double off;   // the tone's end after its start
  };
  // clang-format off
  const Case cases[] = {
      {36, 1920, 1536}, {27, 1440, 1152}, {18, 960, 768}, {13.5f, 720, 576}, {9, 480, 384},
      {6.75f, 360, 288}, {4.5f, 240, 192}, {2.25f, 120, 96}, {1.125f, 60, 48}, {0.5625f, 30, 24},
      // The lengths of sustain mode, and its one-tick steps that have no gap.
      {12, 640, 512}, {6, 320, 256}, {1, 128.0 / 3, 128.0 / 3},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengthTicks);
    // The record three times between quarters of other pitches, so that nothing joins.
    const std::vector<MidiStep> steps = {
        {440, 9}, {262, c.lengthTicks}, {330, c.lengthTicks}, {262, c.lengthTicks}, {440, 9}};
    std::vector<std::int64_t> ons;
    std::vector<std::int64_t> offs;
    std::int64_t end = 0;
    for (const TrackEvent& event : trackEvents(midiFileOf(steps, "t"))) {
      if (event.status == 0x90) ons.push_back(event.tick);
      if (event.status == 0x80) offs.push_back(event.tick);
      if (event.status == 0xFF2F) end = event.tick;
    }
    ASSERT_EQ(ons.size(), 5u);
    ASSERT_EQ(offs.size(), 5u);
    for (std::size_t i = 1; i <= 3; ++i) {
      // A one-tick step is 42 2/3 ticks: each start rounded on its own.
      EXPECT_NEAR(static_cast<double>(ons[i]), 480 + static_cast<double>(i - 1) * c.step, 0.5) << i;
      EXPECT_NEAR(static_cast<double>(offs[i] - ons[i]), c.off, 1) << i;
    }
    EXPECT_NEAR(static_cast<double>(ons[4]), 480 + 3 * c.step, 0.5);
    EXPECT_EQ(end, ons[4] + 480);
  }
}

TEST(MidiFile, OneTickStepsOfOneFrequencyAreOneNote) {
  // Three one-tick steps and a quarter sound unbroken; the next quarter follows the quarter's gap.
  const std::vector<MidiStep> steps = {{440, 1}, {440, 1}, {440, 1}, {440, 9}, {440, 9}};
  std::vector<std::int64_t> ons;
  for (const TrackEvent& event : trackEvents(midiFileOf(steps, "t"))) {
    if (event.status == 0x90) ons.push_back(event.tick);
  }
  EXPECT_EQ(ons, (std::vector<std::int64_t>{0, 128 + 480}));
}

TEST(MidiFile, EachRestRecordIsMarkedAndSoundsNothing) {
  const std::vector<MidiStep> steps = {{0, 4.5}, {0, 9}, {440, 9}, {0, 0}, {0, 18}};
  std::vector<std::int64_t> rests;
  int notes = 0;
  for (const TrackEvent& event : trackEvents(midiFileOf(steps, "t"))) {
    if (event.status == 0xFF01 && event.text == "rest") rests.push_back(event.tick);
    if (event.status == 0x90) ++notes;
  }
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(rests, (std::vector<std::int64_t>{0, 240, 720 + 480})) << "a record of length 0 takes no time";
}

TEST(MidiFile, ALongRestIsSplitSoEveryDeltaFitsInFourBytes) {
  struct Case {
    std::int64_t restTicks;  // MIDI ticks of silence before the note
    int emptyEvents;         // the empty text events that carry the wait on
  };
  const Case cases[] = {
      {kMidiLongestDelta - 15, 0},
      {kMidiLongestDelta + 1, 1},
      {3 * kMidiLongestDelta + 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restTicks);
    // A rest whose step is that many MIDI ticks: 4/5 of them in clock ticks.
    const double restLength = static_cast<double>(c.restTicks) * kClockTicksPerBeat / kMidiTicksPerBeat * 0.8;
    const std::vector<MidiStep> steps = {{0, restLength}, {440, 9}};
    int emptyEvents = 0;
    std::optional<std::int64_t> on;
    for (const TrackEvent& event : trackEvents(midiFileOf(steps, "t"))) {
      EXPECT_LE(event.deltaBytes, 4) << "at tick " << event.tick;
      if (event.status == 0xFF01 && event.text.empty()) ++emptyEvents;
      if (event.status == 0x90) on = event.tick;
    }
    EXPECT_EQ(emptyEvents, c.emptyEvents);
    EXPECT_EQ(on, c.restTicks);
  }
}

}  // namespace
}  // namespace tunedeck
