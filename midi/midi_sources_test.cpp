#include "midi/midi_sources.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunedeck {
namespace {

TEST(MidiSources, NoteOnsAreTakenAndEverythingElseIsNot) {
  struct Case {
    std::vector<unsigned char> message;
    std::optional<int> note;
  };
  const Case cases[] = {
      {{0x90, 60, 100}, 60},
      {{0x9F, 0, 1}, 0},  // channel 16, the lowest note, the softest touch
      {{0x93, 127, 127}, 127},
      {{0x90, 60, 0}, {}},     // velocity 0: a note-off
      {{0x80, 60, 64}, {}},    // note-off
      {{0xA0, 60, 64}, {}},    // key pressure
      {{0xB0, 64, 127}, {}},   // the sustain pedal
      {{0xE0, 0, 64}, {}},     // pitch bend
      {{0x90, 60}, {}},        // cut short
      {{0x90, 0x80, 64}, {}},  // a status byte where the note belongs
      {{0xF0, 0x7E, 0x7F, 0xF7}, {}},
      {{0xF8}, {}},  // clock
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteOnIn(c.message), c.note) << "message of " << c.message.size() << " bytes, status "
                                           << (c.message.empty() ? 0 : static_cast<int>(c.message[0]));
  }
}

TEST(MidiSources, TheChoiceConnectsEveryNoneOrTheFirstNamedSource) {
  const std::vector<std::string> names{"Midi Through:Midi Through Port-0 14:0", "sender:out", "USB Keystation:MIDI 1",
                                       "sender2:out"};
  struct Case {
    const char* option;  // nullptr: no --midi
    std::vector<std::size_t> chosen;
  };
  const Case cases[] = {
      {nullptr, {0, 1, 2, 3}}, {"none", {}},        {"sender", {1}},  // the first that holds it
      {"sender2", {3}},        {"keystation", {2}},                   // case-blind
      {"nothing here", {}},
  };
  for (const Case& c : cases) {
    const MidiChoice choice = c.option ? midiChoiceNamed(c.option) : MidiChoice{};
    EXPECT_EQ(sourcesToConnect(choice, names), c.chosen) << (c.option ? c.option : "(every source)");
  }
  EXPECT_TRUE(sourcesToConnect(MidiChoice{}, {}).empty());
}

}  // namespace
}  // namespace tunedeck
