// The instrument played by the keys' places for its notes and by their
// letters for its commands: the same notes and the same labels make the same
// recording on every keyboard layout, and TUNEDECK_KEYS=characters plays by
// the characters typed instead.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>

#include "instrument/instrument_keys.h"
#include "instrument/testing/instrument_checks.h"

namespace tunedeck {
namespace {

// One physical key: what a user presses on a layout for what the US key
// `us` does (a note and a length by its place, a command by the letter on
// it), with its place on a US keyboard and what the layout types there (code
// page 437 codes; "" where the layout types nothing code page 437 has).
struct LayoutKey {
  const char* us;
  const char* place;
  const char* typed;
};

constexpr std::size_t kScriptKeys = 13;

struct Layout {
  const char* name;
  std::array<LayoutKey, kScriptKeys> keys;
  bool reportsPlaces = true;
};

// clang-format off
const Layout kUs{"US", {{
    {"4", "4", "4"}, {"f", "f", "f"}, {"a", "a", "a"}, {";", ";", ";"}, {"z", "z", "z"}, {"'", "'", "'"},
    {" ", " ", " "}, {"y", "y", "y"}, {"s", "s", "s"}, {"w", "w", "w"}, {"g", "g", "g"},
    {"h", "h", "h"}, {"q", "q", "q"}}}};
// The commands' letters sit elsewhere: A at the US q, Z at w, W at z, Q at a.
const Layout kAzerty{"AZERTY", {{
    {"4", "4", "'"}, {"f", "f", "f"}, {"a", "q", "a"}, {";", ";", "m"}, {"z", "w", "z"}, {"'", "'", "\x97"},
    {" ", " ", " "}, {"y", "y", "y"}, {"s", "s", "s"}, {"w", "z", "w"}, {"g", "g", "g"},
    {"h", "h", "h"}, {"q", "a", "q"}}}};
// Z sits at the US y, a note's place: the key there is D sharp, and the
// octave goes down at the US z, where QWERTZ has Y.
const Layout kQwertz{"QWERTZ", {{
    {"4", "4", "4"}, {"f", "f", "f"}, {"a", "a", "a"}, {";", ";", "\x94"}, {"z", "z", "y"}, {"'", "'", "\x84"},
    {" ", " ", " "}, {"y", "y", "z"}, {"s", "s", "s"}, {"w", "w", "w"}, {"g", "g", "g"},
    {"h", "h", "h"}, {"q", "q", "q"}}}};
// Russian: no letter of it is in code page 437, so the commands too are
// reached at their US places.
const Layout kCyrillic{"Cyrillic", {{
    {"4", "4", "4"}, {"f", "f", ""}, {"a", "a", ""}, {";", ";", ""}, {"z", "z", ""}, {"'", "'", ""},
    {" ", " ", " "}, {"y", "y", ""}, {"s", "s", ""}, {"w", "w", ""}, {"g", "g", ""},
    {"h", "h", ""}, {"q", "q", ""}}}};
// A terminal that tells no places: characters only.
const Layout kUsWithoutPlaces{"US, no places reported", kUs.keys, false};
// clang-format on

// Eighth notes: F, B an octave up, the upper C two octaves down, a rest, D
// sharp; then sustain mode with tremolo, D held, a pause in which H is
// dropped, back to audition and, once all has played, out. The keys come
// faster than they play: the fifteen the queue holds.
constexpr std::array<const char*, 17> kScript{"4", "f", "a", ";", "z", "z", "'", " ", "y",
                                              "s", "w", "g", " ", "h", " ", "s", "q"};

// The keys one after the other, `gap` ticks apart; the last one at
// `lastAt` where given (a Q typed among waiting notes would drop them).
void typeOn(InstrumentSession& session, const Layout& layout, std::span<const char* const> usKeys, double gap = 0.2,
            std::optional<double> lastAt = std::nullopt) {
  double ticks = 0;
  for (std::size_t i = 0; i < usKeys.size(); ++i) {
    const std::string_view us = usKeys[i];
    for (const LayoutKey& key : layout.keys) {
      if (key.us == nullptr || us != key.us) continue;
      ticks = i + 1 == usKeys.size() && lastAt ? *lastAt : ticks + gap;
      session.pressAt(ticks, key.typed, layout.reportsPlaces ? key.place : "");
    }
  }
}

TEST(KeyLayouts, NotesByPlaceAndCommandsByLetterRecordTheSameSongOnEveryLayout) {
  // clang-format off
  const std::string song = songLines({
      "32.7,8,4.5", "62,16,4.5", "32.7,8,4.5", "0,0,4.5", "38.9,4,4.5",
      // sustain mode: a silent tick, then tremolo's gaps around D, the pause
      "0,4,1", "0,4,1", "0,4,1", "0,4,1", "36.7,4,1", "0,4,1", "0,4,1",
  });
  // clang-format on
  for (const Layout* layout : {&kUs, &kAzerty, &kQwertz, &kCyrillic, &kUsWithoutPlaces}) {
    SCOPED_TRACE(layout->name);
    InstrumentSession session;
    typeOn(session, *layout, kScript, 0.2, 100.0);
    session.record();
    EXPECT_EQ(session.songText(), song);
    EXPECT_TRUE(session.backend.scriptDone());
  }
}

// One key by the default rule: what it typed and where, and what the
// instrument makes of it ("" for nothing).
TEST(KeyLayouts, EachKeyIsReadByItsPlaceOrByItsLetter) {
  struct Case {
    const char* layout;
    const char* typed;
    const char* place;
    const char* key;
  };
  const Case cases[] = {
      {"AZERTY", "q", "a", "Q"},    {"AZERTY", "a", "q", "A"},   {"AZERTY", "w", "z", "W"},
      {"AZERTY", "z", "w", "Z"},    {"AZERTY", "&", "1", "1"},   {"AZERTY", "m", ";", ";"},
      {"AZERTY", "\x97", "'", "'"}, {"AZERTY", ",", "m", ""},    {"QWERTZ", "z", "y", "Y"},
      {"QWERTZ", "y", "z", "Z"},    {"QWERTZ", "S", "s", "S"},   {"Cyrillic", "", "x", "X"},
      {"Cyrillic", "", "b", ""},    {"Dvorak", "'", "q", ""},    {"Dvorak", "o", "s", "S"},
      {"Dvorak", "q", "x", "Q"},    {"Dvorak", "x", "b", "X"},   {"Colemak", "f", "e", ""},
      {"any", " ", " ", " "},       {"any", "\x1b", "", "\x1b"}, {"no places", "f", "", "F"},
      {"no places", "q", "", "Q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instrumentKey({c.typed, c.place}, KeyReading::ByPosition), c.key)
        << c.layout << ": '" << c.typed << "' at the US '" << c.place << "'";
  }
  EXPECT_EQ(instrumentKey({"q", "a"}, KeyReading::ByCharacter), "Q");
  EXPECT_EQ(instrumentKey({"m", ";"}, KeyReading::ByCharacter), "M");
}

TEST(KeyLayouts, ReadByCharacterAzertyKeysActAsTheirCharacters) {
  InstrumentSession session;
  session.shell.instrumentKeys = KeyReading::ByCharacter;
  // The US 4 key types ' (the upper C, at the quarter length still), the US
  // a key types q, which ends the activity before the second F. Each key
  // comes when the note before it has sounded.
  const Layout byPlace{"AZERTY by place", {{{"4", "4", "'"}, {"f", "f", "f"}, {"a", "a", "q"}}}};
  typeOn(session, byPlace, std::array{"4", "f", "a", "f"}, 12.0);
  session.record();
  EXPECT_EQ(session.songText(), songLines({"32.7,16,9", "32.7,8,9"}));
}

TEST(KeyLayouts, TheSettingNamesTheReading) {
  struct Case {
    const char* value;
    std::optional<KeyReading> reading;
  };
  const Case cases[] = {
      {"", KeyReading::ByPosition},
      {"positions", KeyReading::ByPosition},
      {"characters", KeyReading::ByCharacter},
      {"Characters", std::nullopt},
      {"position", std::nullopt},
      {"chars", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(instrumentKeysNamed(c.value), c.reading) << '"' << c.value << '"';
}

}  // namespace
}  // namespace tunedeck
