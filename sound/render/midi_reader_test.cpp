/*
 * Feeds the reader small files built event by event, each event a delta time and its bytes, and
 * checks the resulting score or the exact failure text. Tests of good files go through one helper
 * that reports an unexpected failure, and compare notes as plain values in start order. The
 * expected ticks are the running sums of the deltas within each track, so a change to one delta
 * moves everything after it in that track.
 */
#include "sound/render/midi_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sound/render/midi_file.h"
#include "sound/render/testing/midi_bytes.h"

namespace tunedeck {
namespace {

using namespace tunedeck::testing;

// MidiNote has no equality of its own; this copy of its fields has one, so whole lists can be
// compared in one expectation.
struct Heard {
  int track, channel, key;
  std::int64_t on, off;
  friend bool operator==(const Heard&, const Heard&) = default;
};

std::vector<Heard> heardIn(const MidiScore& score) {
  std::vector<Heard> heard;
  for (const MidiNote& n : score.notes) heard.push_back({n.track, n.channel, n.key, n.on, n.off});
  return heard;
}

// On failure it records the message and returns an empty score, so the calling test runs on. Check
// a list's size with ASSERT before indexing into it.
MidiScore readOrFail(const std::string& bytes) {
  auto read = readMidiFile(bytes);
  if (const auto* failure = std::get_if<std::string>(&read)) ADD_FAILURE() << *failure;
  return std::holds_alternative<MidiScore>(read) ? std::get<MidiScore>(read) : MidiScore{};
}

TEST(MidiReader, NotesOfEveryTrackInTheOrderTheyStart) {
  // Track 1: running status carries note-ons (velocity 0 ends a note), and
  // the tempo changes alter no tick; track 2, channel 10: a note left
  // sounding ends with its track.
  const std::string file = midiFile(96, {
                                            {{0, tempo(500000)},
                                             {0, noteOn(60)},
                                             {96, midiBytes({62, 100})},
                                             {0, midiBytes({60, 0})},
                                             {48, tempo(250000)},
                                             {48, noteOn(62, 1, 0)},
                                             {0, endOfTrack()}},
                                            {{24, noteOn(40, 10)}, {200, endOfTrack()}},
                                        });
  const MidiScore score = readOrFail(file);
  EXPECT_EQ(score.ticksPerBeat, 96);
  EXPECT_EQ(score.tracks, 2);
  // Key 60 ends at 96 by the velocity 0 under running status. Key 62 starts there and ends at 96 +
  // 48 + 48 = 192; its note-off spells out the status because the tempo event before it cancelled
  // the running one. Key 40 comes second, as it starts at 24, and it ends at 24 + 200 = 224 with
  // its track.
  EXPECT_EQ(heardIn(score), (std::vector<Heard>{{1, 1, 60, 0, 96}, {2, 10, 40, 24, 224}, {1, 1, 62, 96, 192}}));
  EXPECT_EQ(score.trackEnds, (std::vector<std::int64_t>{192, 224}));
}

TEST(MidiReader, OneKeyStruckTwiceIsEndedFirstBegunFirst) {
  const std::string file =
      midiFile(480, {{{0, noteOn(64)}, {10, noteOn(64)}, {10, noteOff(64)}, {10, noteOff(64)}, {0, endOfTrack()}}});
  // The offs fall at 20 and 30. Ending the latest note first would give 10 to 20 and 0 to 30
  // instead.
  EXPECT_EQ(heardIn(readOrFail(file)), (std::vector<Heard>{{1, 1, 64, 0, 20}, {1, 1, 64, 10, 30}}));
}

TEST(MidiReader, RestTextsAndOtherEventsAreReadPast) {
  // The 4 is the length of the text, which has to match kMidiRestText.
  const std::string rest = midiBytes({0xFF, 0x01, 4}) + std::string(kMidiRestText);
  // Each kind of event here has a different length rule: a stated length for the meta and system
  // exclusive events, one data byte for 0xC0, two for 0xE0. A wrong count for one of them would
  // throw off the events after it. The track name is a meta event too, but of type 0x03, so it
  // leaves no rest mark.
  const std::string file = midiFile(480, {{{0, midiBytes({0xFF, 0x03, 2, 'h', 'i'})},
                                           {0, midiBytes({0xF0, 2, 0x7E, 0xF7})},
                                           {0, midiBytes({0xC0, 80})},
                                           {0, midiBytes({0xE0, 0, 64})},
                                           {0, rest},
                                           {240, noteOn(69)},
                                           {100, noteOff(69)},
                                           {0, endOfTrack()}}});
  const MidiScore score = readOrFail(file);
  EXPECT_EQ(heardIn(score), (std::vector<Heard>{{1, 1, 69, 240, 340}}));
  ASSERT_EQ(score.restMarks.size(), 1u);
  EXPECT_EQ(score.restMarks[0].tick, 0);
}

TEST(MidiReader, SmpteTimeIsTakenAtTheProgramsBeat) {
  // 25 frames of 40 ticks: 1000 ticks a second, 618.132 a beat.
  std::string file = midiHeader(0, 1, 0xE728) + midiTrack({{0, noteOn(60)}, {1000, noteOff(60)}, {0, endOfTrack()}});
  EXPECT_NEAR(readOrFail(file).ticksPerBeat, 618.132, 1e-9);
}

TEST(MidiReader, BadFilesSayWhatIsWrong) {
  // A sound file to cut short in two ways: without its last five bytes the track chunk's stated
  // length no longer fits, and its first 16 bytes are the 14 of the header chunk and two of the
  // track chunk's id.
  const std::string good = midiFile(96, {{{0, noteOn(60)}, {96, noteOff(60)}, {0, endOfTrack()}}});
  struct Case {
    const char* what;
    std::string bytes;
    std::string failure;
  };
  // The expected texts also pin the order of the checks. The format 3 and division 0 files have no
  // track either, yet the header's fault is the one reported. Faults inside a track carry its
  // number in front, while those of the file's own structure do not.
  const Case cases[] = {
      {"empty", "", "not a MIDI file"},
      {"a song file", "55,8,9\r\n", "not a MIDI file"},
      {"header only", midiHeader(0, 1, 96), "the file is cut short"},
      {"cut in the track", good.substr(0, good.size() - 5), "a chunk runs past the end of the file"},
      {"cut in its header", good.substr(0, 16), "the file is cut short"},
      {"short header chunk", "MThd" + bigEndian(4, 4) + bigEndian(0, 4), "the header chunk is too short"},
      {"running status with nothing before", midiFile(96, {{{0, midiBytes({60, 100})}, {0, endOfTrack()}}}),
       "track 1: a data byte has no status before it (running status with nothing to run on)"},
      {"running status after a meta event",
       midiFile(96, {{{0, noteOn(60)}, {0, midiBytes({0xFF, 0x06, 0})}, {0, midiBytes({60, 0})}}}),
       "track 1: a data byte has no status before it (running status with nothing to run on)"},
      {"a delta of five bytes",
       midiHeader(0, 1, 96) + "MTrk" + bigEndian(8, 4) + midiBytes({0x81, 0x80, 0x80, 0x80, 0x00}) + noteOn(60),
       "track 1: a length or delta time runs past four bytes"},
      {"a note cut short", midiFile(96, {{{0, midiBytes({0x90, 60})}}}), "track 1: the file is cut short"},
      {"a status byte as data", midiFile(96, {{{0, midiBytes({0x90, 60, 0x90})}}}),
       "track 1: a status byte where a data byte belongs"},
      {"a meta event longer than its track", midiFile(96, {{{0, midiBytes({0xFF, 0x01, 50, 'a'})}}}),
       "track 1: the file is cut short"},
      {"format 3", midiHeader(3, 1, 96), "an unknown format 3"},
      {"division 0", midiHeader(0, 1, 0), "a division of no ticks"},
  };
  for (const Case& c : cases) {
    const auto read = readMidiFile(c.bytes);
    // Stops here if a bad file was read as a score, since std::get would throw on the next line.
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
    EXPECT_EQ(std::get<std::string>(read), c.failure) << c.what;
  }
}

TEST(MidiReader, TheLongestDeltasAddUpWithoutOverflow) {
  std::vector<MidiEvent> events;
  // 0x0FFFFFFF is the most that four bytes of seven bits can hold. The empty text events only
  // carry the time forward, so the note starts after four such deltas and ends after a fifth, at
  // 1,342,177,275.
  for (int i = 0; i < 4; ++i) events.push_back({0x0FFF'FFFF, midiBytes({0xFF, 0x01, 0})});
  events.push_back({0, noteOn(60)});
  events.push_back({0x0FFF'FFFF, noteOff(60)});
  events.push_back({0, endOfTrack()});
  const MidiScore score = readOrFail(midiFile(1, {events}));
  EXPECT_EQ(heardIn(score), (std::vector<Heard>{{1, 1, 60, 4 * 0x0FFF'FFFFLL, 5 * 0x0FFF'FFFFLL}}));
}

TEST(MidiReader, MetaEventsOnlyMakeAScoreWithoutNotes) {
  // A track without notes is still a good file, and its end counts the delta before the end of
  // track event.
  const MidiScore score = readOrFail(midiFile(96, {{{0, tempo(500000)}, {96, endOfTrack()}}}));
  EXPECT_TRUE(score.notes.empty());
  EXPECT_EQ(score.trackEnds, (std::vector<std::int64_t>{96}));
}

}  // namespace
}  // namespace tunedeck
