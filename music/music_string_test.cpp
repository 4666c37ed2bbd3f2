#include "music/music_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunedeck {
namespace {

struct FrequencyCase {
  int octave;
  int semitone;
  int frequency;
};

// The octave-6 value halved per octave below, a half rounding up.
TEST(NoteFrequency, FollowsTheOctaveSixTable) {
  // clang-format off
  const FrequencyCase cases[] = {
    {2, 0, 262}, {2, 4, 330}, {2, 7, 392}, {2, 9, 440}, {3, 0, 523}, {3, 2, 587},
    {6, 0, 4186}, {6, 11, 7902}, {0, 0, 65}, {0, 9, 110}, {4, 0, 1047}, {5, 10, 3730},
    {1, 1, 139},    // 4435 / 32 = 138.59
    {0, -1, 62},    // a flat C of octave 0 is B of the octave below: 7902 / 128
    {6, 12, 8372},  // a sharp B of octave 6 is the C above
  };
  // clang-format on
  for (const FrequencyCase& c : cases) {
    EXPECT_EQ(noteFrequency(c.octave, c.semitone), c.frequency) << "octave " << c.octave << " semitone " << c.semitone;
  }
}

struct StringCase {
  const char* text;
  std::vector<MusicEntry> entries;
};

// At the start values (tempo 120, octave 4, quarter notes, 7/8 sounding) a
// quarter note is 96096 / 480 = 200.2 units: 175.175 sound, the rest is silent.
// clang-format off
const StringCase kStringCases[] = {
  {"", {}},
  {"   ", {}},
  {"C", {{1047, 175}, {0, 25}}},
  {"c", {{1047, 175}, {0, 25}}},
  {"o2 a", {{440, 175}, {0, 25}}},
  {"O2A", {{440, 175}, {0, 25}}},
  {"C8", {{1047, 88}, {0, 12}}},
  {"C 8", {{1047, 88}, {0, 12}}},
  {"C1 C64", {{1047, 701}, {0, 100}, {1047, 11}, {0, 2}}},
  {"P4 P1", {{0, 200}, {0, 801}}},
  {"T240 C", {{1047, 88}, {0, 12}}},
  {"C# D- E+", {{1109, 175}, {0, 25}, {1109, 175}, {0, 25}, {1397, 175}, {0, 25}}},
  {"L8 C D4", {{1047, 88}, {0, 12}, {1175, 175}, {0, 25}}},
  {"ML C MS C MN C", {{1047, 200}, {1047, 150}, {0, 50}, {1047, 175}, {0, 25}}},
  // Out of range or missing numbers: the command is passed over.
  {"T31 C T256 C", {{1047, 175}, {0, 25}, {1047, 175}, {0, 25}}},
  {"O7 C O C", {{1047, 175}, {0, 25}, {1047, 175}, {0, 25}}},
  {"C0 C65 P0 P65 P", {}},
  {"L0 L65 C", {{1047, 175}, {0, 25}}},
  {"T99999999999999999 C", {{1047, 175}, {0, 25}}},
  // Characters that are no commands of ours, and a lone M.
  {"X N5 > < . ; M C", {{1047, 175}, {0, 25}}},
  {"MX", {}},
};
// clang-format on

TEST(ReadMusicString, TurnsCommandsIntoQueueEntries) {
  for (const StringCase& c : kStringCases) {
    MusicState state;
    EXPECT_EQ(readMusicString(c.text, state), c.entries) << '"' << c.text << '"';
  }
}

TEST(ReadMusicString, KeepsItsStateFromStringToString) {
  MusicState state;
  readMusicString("mb T175 O2 L8 MS", state);
  EXPECT_EQ(state.mode, MusicMode::Background);
  EXPECT_EQ(state.tempo, 175);
  EXPECT_EQ(state.octave, 2);
  EXPECT_EQ(state.defaultLength, 8);
  EXPECT_EQ(state.articulation, Articulation::Staccato);
  // An eighth at tempo 175 is 68.64 units, 3/4 of it 51.48.
  const std::vector<MusicEntry> expected = {{262, 51}, {0, 18}};
  EXPECT_EQ(readMusicString("C", state), expected);
  readMusicString("MF", state);
  EXPECT_EQ(state.mode, MusicMode::Foreground);
}

}  // namespace
}  // namespace tunedeck
