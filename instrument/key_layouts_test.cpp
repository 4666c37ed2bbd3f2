// The instrument played by the keys' places: the same physical keys make the
// same recording on every keyboard layout, and TUNEDECK_KEYS=characters plays
// by the characters typed instead.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>

#include "instrument/instrument_keys.h"
#include "instrument/testing/test_session.h"

namespace tunedeck {
namespace {

// One physical key: its place on a US keyboard, and what a layout types there
// (code page 437 codes; "" where the layout types nothing code page 437 has).
struct LayoutKey {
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
    {"4", "4"}, {"f", "f"}, {"a", "a"}, {";", ";"}, {"z", "z"}, {"'", "'"}, {" ", " "},
    {"t", "t"}, {"s", "s"}, {"w", "w"}, {"g", "g"}, {"h", "h"}, {"q", "q"}}}};
const Layout kAzerty{"AZERTY", {{
    {"4", "'"}, {"f", "f"}, {"a", "q"}, {";", "m"}, {"z", "w"}, {"'", "\x97"}, {" ", " "},
    {"t", "t"}, {"s", "s"}, {"w", "z"}, {"g", "g"}, {"h", "h"}, {"q", "a"}}}};
const Layout kQwertz{"QWERTZ", {{
    {"4", "4"}, {"f", "f"}, {"a", "a"}, {";", "\x94"}, {"z", "y"}, {"'", "\x84"}, {" ", " "},
    {"t", "t"}, {"s", "s"}, {"w", "w"}, {"g", "g"}, {"h", "h"}, {"q", "q"}}}};
// Russian: no letter of it is in code page 437.
const Layout kCyrillic{"Cyrillic", {{
    {"4", "4"}, {"f", ""}, {"a", ""}, {";", ""}, {"z", ""}, {"'", ""}, {" ", " "},
    {"t", ""}, {"s", ""}, {"w", ""}, {"g", ""}, {"h", ""}, {"q", ""}}}};
// A terminal that tells no places: characters only.
const Layout kUsWithoutPlaces{"US, no places reported", kUs.keys, false};
// clang-format on

// Eighth notes: F, B an octave up, the upper C two octaves down, a rest, C
// sharp; then sustain mode with tremolo, D held, a pause in which H is
// dropped, back to audition and out.
constexpr std::array<const char*, 17> kScript{"4", "f", "a", ";", "z", "z", "'", " ", "t",
                                              "s", "w", "g", " ", "h", " ", "s", "q"};

void typeOn(InstrumentSession& session, const Layout& layout, std::span<const char* const> places) {
  double ticks = 0;
  for (const std::string_view place : places) {
    for (const LayoutKey& key : layout.keys) {
      if (place != key.place) continue;
      session.pressAt(ticks += 0.2, key.typed, layout.reportsPlaces ? key.place : "");
    }
  }
}

TEST(KeyLayouts, TheSamePhysicalKeysRecordTheSameSongOnEveryLayout) {
  const std::string song = songLines({
      "32.7,8,4.5", "62,16,4.5", "32.7,8,4.5", "0,0,4.5", "35,4,4.5",
      // sustain mode: a silent tick, then tremolo's gaps around D, the pause
      "0,4,1", "0,4,1", "0,4,1", "0,4,1", "36.7,4,1", "0,4,1", "0,4,1",
  });
  for (const Layout* layout : {&kUs, &kAzerty, &kQwertz, &kCyrillic, &kUsWithoutPlaces}) {
    SCOPED_TRACE(layout->name);
    InstrumentSession session;
    typeOn(session, *layout, kScript);
    session.record();
    EXPECT_EQ(session.songText(), song);
    EXPECT_TRUE(session.backend.scriptDone());
  }
}

TEST(KeyLayouts, ReadByCharacterAzertyKeysActAsTheirCharacters) {
  InstrumentSession session;
  session.shell.instrumentKeys = KeyReading::ByCharacter;
  // The US 4 key types ' (the upper C, at the quarter length still), the US
  // a key types q, which ends the activity before the second F.
  typeOn(session, kAzerty, std::array{"4", "f", "a", "f"});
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
