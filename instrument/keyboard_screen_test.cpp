/*
 * Draws the keyboard screen on a test backend and reads the cells back, so glyphs, colours and
 * positions are checked as they end up on the screen. The fixture gives its tests a console with
 * the piano picture and the keyboard screen over it. From there the tests either read that first
 * drawing or call the marking and field functions and read the touched rows again. Glyph strings
 * cover a span of columns, while colours are sampled at chosen cells or compared as one hex digit
 * per column. The lookup from typed key to piano key is tested without a screen.
 */
#include "instrument/keyboard_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "instrument/testing/instrument_checks.h"
#include "shell/furniture.h"
#include "console/testing/console_probe.h"

namespace tunedeck {
namespace {

// The keyboard screen over the piano picture, as audition and record show it.
class KeyboardScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console.setTextMode();
    // The picture has to come first: drawKeyboardScreen draws over it and does not paint the piano
    // itself.
    drawPianoDecoration(console);
    drawKeyboardScreen(console);
  }

  // Declared before console, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the backend outlives its user.
  TestBackend backend;
  Console console{backend};
};

// The spans include the blank column on either side of each frame. The table has 13 cells of 4
// columns plus a closing border, 53 in all, so it fills columns 15-67, with a blank at 68 and the
// shadow at 69-70. The shadows start one row below the top edge, which is why rows 13 and 17 are
// read without them.
TEST_F(KeyboardScreenTest, StatusBoxAndKeyMapTableWithShadows) {
  EXPECT_EQ(glyphRow(console, 13, 28, 52), " ╔═════════════════════╗ ");
  EXPECT_EQ(glyphRow(console, 14, 28, 54), " ║                     ║ ▓▒");
  EXPECT_EQ(glyphRow(console, 15, 28, 54), " ╚═════════════════════╝ ▓▒");
  EXPECT_EQ(glyphRow(console, 16, 30, 54), "▒░ ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒");

  EXPECT_EQ(glyphRow(console, 17, 14, 68), " ╔═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╤═══╗ ");
  EXPECT_EQ(glyphRow(console, 18, 14, 70), " ║ C │ C#│ D │ D#│ E │ F │ F#│ G │ G#│ A │ A#│ B │ C ║ ▓▒");
  EXPECT_EQ(glyphRow(console, 19, 14, 70), " ╠═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╪═══╣ ▓▒");
  EXPECT_EQ(glyphRow(console, 20, 14, 70), " ║   │ T │   │ Y │   │   │ I │   │ O │   │ P │   │   ║ ▓▒");
  EXPECT_EQ(glyphRow(console, 21, 14, 70), " ╟───┼───┼───┼───┼───┼───┼───┼───┼───┼───┼───┼───┼───╢ ▓▒");
  EXPECT_EQ(glyphRow(console, 22, 14, 70), " ║ F │   │ G │   │ H │ J │   │ K │   │ L │   │ ; │ ' ║ ▓▒");
  EXPECT_EQ(glyphRow(console, 23, 14, 70), " ╚═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╧═══╝ ▓▒");
  EXPECT_EQ(glyphRow(console, 24, 16, 70), " ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒░ ░▒▓█▓▒");
}

// Samples one or two cells of each part instead of whole rows. Columns 50 and 51 of row 14 are
// neighbours on purpose: the box's inside ends at the first and its border stands at the second.
TEST_F(KeyboardScreenTest, ColoursOfBoxTableNamesLettersAndShadows) {
  struct Case {
    int row, column, foreground, background;
  };
  // Background 13 shows as 5.
  const Case cases[] = {
      {13, 29, 6, 5},  {14, 30, 3, 5},  {14, 50, 3, 5}, {14, 51, 6, 5}, {16, 30, 0, 1}, {17, 15, 1, 6}, {18, 19, 1, 6},
      {18, 17, 12, 6}, {18, 65, 12, 6}, {22, 17, 0, 6}, {20, 21, 0, 6}, {24, 16, 0, 1}, {18, 69, 0, 1}, {23, 70, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(console.screen().at(c.row, c.column).foreground, c.foreground);
    EXPECT_EQ(console.screen().at(c.row, c.column).background, c.background);
  }
}

// The three rows are read over the same columns, so equal string positions are equal screen
// columns. T is at offset 5, column 21, which is also nameColumn of C sharp: 17 + 4 * 1.
TEST_F(KeyboardScreenTest, EachComputerKeyStandsUnderItsNoteName) {
  // F under C, T under C sharp and so on: each letter in its name's cell.
  EXPECT_EQ(glyphRow(console, 18, 16, 66), " C │ C#│ D │ D#│ E │ F │ F#│ G │ G#│ A │ A#│ B │ C ");
  EXPECT_EQ(glyphRow(console, 20, 16, 66), "   │ T │   │ Y │   │   │ I │   │ O │   │ P │   │   ");
  EXPECT_EQ(glyphRow(console, 22, 16, 66), " F │   │ G │   │ H │ J │   │ K │   │ L │   │ ; │ ' ");
}

// Rows 8-12, columns 30-53, after marking keys: one hex digit per cell.
struct LitCase {
  const char* what;
  // Marked in this order; the last one is the key expected to be lit.
  std::vector<PianoKey> marked;
  // Element 0 is row 8 and element 4 is row 12; the first digit of each string is column 30.
  std::array<const char*, 5> foregrounds;
  std::array<const char*, 5> backgrounds;
};

// Background 1 in each of the 24 columns, as expected wherever no black key is lit.
const char* const kAllBlack = "111111111111111111111111";

TEST_F(KeyboardScreenTest, MarkedKeyIsPaintedInItsShapeAndColour) {
  const LitCase cases[] = {
      {"C, white left: its row 10 covers the lower half of C sharp",
       {PianoKey::C},
       {"443333333333333333333333", "443333333333333333333333", "444333333333333333333333", "444333333333333333333333",
        "444333333333333333333333"},
       {kAllBlack, kAllBlack, kAllBlack, kAllBlack, kAllBlack}},
      {"C sharp, black: rows 8-10 only",
       {PianoKey::CSharp},
       {"33dd33333333333333333333", "33dd33333333333333333333", "33dd33333333333333333333", "333333333333333333333333",
        "333333333333333333333333"},
       {"113311111111111111111111", "113311111111111111111111", "113311111111111111111111", kAllBlack, kAllBlack}},
      {"D, white middle",
       {PianoKey::D},
       {"333fff333333333333333333", "333fff333333333333333333", "333fff333333333333333333", "333fff333333333333333333",
        "333fff333333333333333333"},
       {kAllBlack, kAllBlack, kAllBlack, kAllBlack, kAllBlack}},
      {"E, white right",
       {PianoKey::E},
       {"333333222333333333333333", "333333222333333333333333", "333333222333333333333333", "333333222333333333333333",
        "333333222333333333333333"},
       {kAllBlack, kAllBlack, kAllBlack, kAllBlack, kAllBlack}},
      {"upper C after C: C goes out, column 53 of rows 8-9 is not written",
       {PianoKey::C, PianoKey::UpperC},
       {"333333333333333333333443", "333333333333333333333443", "333333333333333333333444", "333333333333333333333444",
        "333333333333333333333444"},
       {kAllBlack, kAllBlack, kAllBlack, kAllBlack, kAllBlack}},
  };
  // The cases share one console, so each starts with the previous case's key still lit. Marking C
  // sharp must therefore also put out C, and reordering the cases changes what is covered.
  for (const LitCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const PianoKey key : c.marked) markNote(console, key);
    for (int row = 8; row <= 12; ++row) {
      EXPECT_EQ(foregroundRow(console, row, 30, 53), c.foregrounds[row - 8]) << "row " << row;
      EXPECT_EQ(backgroundRow(console, row, 30, 53), c.backgrounds[row - 8]) << "row " << row;
    }
    // Lit white keys keep the picture's glyphs; a black key fills its gap on
    // rows 8-9 and turns row 10 to upper halves, its colour above the white.
    const bool black = pianoKeyInfo(c.marked.back()).shape == KeyShape::Black;
    // The black variants are written out for C sharp, whose gap is columns 32-33. A case ending on
    // another black key would need its own strings.
    EXPECT_EQ(glyphRow(console, 8, 30, 53), black ? "█████  ████  █  █  ████ " : "██  █  ████  █  █  ████ ");
    EXPECT_EQ(glyphRow(console, 10, 30, 53), black ? "██▀▀█▄▄████▄▄█▄▄█▄▄████▄" : "██▄▄█▄▄████▄▄█▄▄█▄▄████▄");
    EXPECT_EQ(glyphRow(console, 11, 30, 53), "████████████████████████");
    EXPECT_EQ(glyphRow(console, 12, 30, 53), "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀");
    for (const PianoKeyInfo& info : kPianoKeys) {
      // Compares the key and not the name, since C and upper C are both called "C" but only one
      // may light up.
      const bool lit = info.key == c.marked.back();
      EXPECT_EQ(console.screen().at(18, nameColumn(info.key)).foreground, lit ? 14 : 12) << info.name;
    }
  }
}

TEST_F(KeyboardScreenTest, ResetKeysGivesBackThePianoPictureAndSkipsColumn53OfTheTopRows) {
  TestBackend pictureBackend;
  Console picture{pictureBackend};
  picture.setTextMode();
  drawPianoDecoration(picture);

  // A marker in the cell that neither marking nor resetting may write; a stray write there would
  // replace the x.
  console.locate(8, 53);
  console.print("x");
  markNote(console, PianoKey::UpperC);
  // A black key changes glyphs as well as colours, so resetKeys has to restore the gap on rows 8-9
  // and the lower halves on row 10.
  markNote(console, PianoKey::ASharp);
  resetKeys(console);
  for (int row = 8; row <= 12; ++row) {
    for (int column = 30; column <= 53; ++column) {
      // Only the marker's cell is left out; row 9 of column 53 must still equal the picture.
      if (row == 8 && column == 53) continue;
      EXPECT_EQ(console.screen().at(row, column), picture.screen().at(row, column)) << row << "," << column;
    }
  }
  EXPECT_EQ(console.screen().at(8, 53).code, 'x');
  EXPECT_EQ(ConsoleProbe::foreground(console), 14);
  EXPECT_EQ(ConsoleProbe::background(console), 6);
}

TEST_F(KeyboardScreenTest, IndicatorFieldsWriteTheirTextsWhole) {
  struct Case {
    const char* what;
    std::function<void(Console&)> show;
    int row, column;
    const char* text;
    int foreground, background;
  };
  const Case cases[] = {
      {"sustain on", [](Console& c) { showSustain(c, Switch::On); }, 14, 35, "Sustain ON ", 3, 5},
      {"sustain off", [](Console& c) { showSustain(c, Switch::Off); }, 14, 35, "Sustain OFF", 3, 5},
      {"tremolo off", [](Console& c) { showTremolo(c, TremoloText::Off); }, 11, 10, "Trem OFF", 6, 3},
      {"tremolo on", [](Console& c) { showTremolo(c, TremoloText::SwitchedOn); }, 11, 10, "Tremelo   ", 6, 3},
      {"tremolo switched off", [](Console& c) { showTremolo(c, TremoloText::SwitchedOff); }, 11, 10, "Trem OFF  ", 6,
       3},
      {"vibrato on", [](Console& c) { showVibrato(c, Switch::On); }, 11, 20, "Vibrato  ", 6, 3},
      {"vibrato off", [](Console& c) { showVibrato(c, Switch::Off); }, 11, 20, "Vibro OFF", 6, 3},
      {"quit hint", [](Console& c) { showQuitHint(c); }, 1, 27, " Press (Q) to quit this mode ", 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Over the longest text of the field, so a text that is not written whole shows.
    console.setColor(7, 0);
    console.locate(c.row, c.column);
    console.print("##########");
    c.show(console);
    // The last column the text covers: "Trem OFF" from column 10 ends at 10 + 8 - 1 = 17.
    const int last = c.column + static_cast<int>(std::string_view(c.text).size()) - 1;
    EXPECT_EQ(glyphRow(console, c.row, c.column, last), c.text);
    // Colour is read at the last column, which for padded texts is a trailing blank, so the
    // padding must carry the field's colours too.
    EXPECT_EQ(console.screen().at(c.row, last).foreground, c.foreground);
    EXPECT_EQ(console.screen().at(c.row, last).background, c.background);
  }
}

TEST_F(KeyboardScreenTest, OctaveAndDurationFields) {
  showOctave(console, 5);
  showDuration(console, ".Quarter");
  EXPECT_EQ(glyphRow(console, 15, 3, 26), " Control=A/Z  OCTAVE: 5 ");
  EXPECT_EQ(glyphRow(console, 15, 55, 78), " 0-9  DURATION: .Quarter");
  // Columns 15 and 59 are the last ones in the key hint's colour; the next loop begins at 16 and
  // 60, right after the change.
  for (const int column : {3, 15, 55, 59}) {
    EXPECT_EQ(console.screen().at(15, column).foreground, 3) << column;
    EXPECT_EQ(console.screen().at(15, column).background, 4) << column;
  }
  for (const int column : {16, 25, 26, 60, 71, 78}) {
    EXPECT_EQ(console.screen().at(15, column).foreground, 14) << column;
    EXPECT_EQ(console.screen().at(15, column).background, 4) << column;
  }
}

TEST(PianoKeyFor, ComparesTheWholeKey) {
  EXPECT_EQ(pianoKeyFor("F"), PianoKey::C);
  EXPECT_EQ(pianoKeyFor(";"), PianoKey::B);
  EXPECT_EQ(pianoKeyFor("'"), PianoKey::UpperC);
  // F1 arrives as code 0 and scan code 59, which is the code of ';'.
  EXPECT_EQ(pianoKeyFor(extendedKey(scan::kF1)), std::nullopt);
  // No case folding happens in the lookup, so callers must upper-case the key first.
  EXPECT_EQ(pianoKeyFor("f"), std::nullopt);
  EXPECT_EQ(pianoKeyFor(""), std::nullopt);
}

}  // namespace
}  // namespace tunedeck
