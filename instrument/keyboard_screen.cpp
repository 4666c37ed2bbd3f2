#include "instrument/keyboard_screen.h"

#include <array>
#include <cassert>
#include <string>

#include "console/drawing.h"

namespace tunedeck {

std::optional<PianoKey> pianoKeyFor(std::string_view upperCasedKey) {
  if (upperCasedKey.size() != 1) return std::nullopt;
  for (const PianoKeyInfo& info : kPianoKeys) {
    if (info.computerKey == upperCasedKey[0]) return info.key;
  }
  return std::nullopt;
}

namespace {

constexpr ColourPair kBoxFrame{6, 13};
constexpr ColourPair kBoxInterior{3, 13};
constexpr ColourPair kShadow{0, 1};
constexpr ColourPair kTableFrame{1, 6};
constexpr ColourPair kNoteName{12, 6};
constexpr ColourPair kLitName{14, 6};
constexpr ColourPair kComputerKey{0, 6};
constexpr ColourPair kUnlitKeys{3, 1};
constexpr ColourPair kSustainField{3, 13};
constexpr ColourPair kEffectField{6, 3};
constexpr ColourPair kQuitHint{6, 0};
constexpr ColourPair kFieldCaption{3, 4};
constexpr ColourPair kFieldValue{14, 4};

// Key pictures are written in a legend, so a shape reads like the screen:
// '#' full block, '_' lower half, '^' upper half, ' ' a blank in the
// shape's colours, '.' a cell that is left as it is.
constexpr unsigned char legendCode(char legend) {
  switch (legend) {
    case '#':
      return 0xDB;
    case '_':
      return 0xDC;
    case '^':
      return 0xDF;
    default:
      return ' ';
  }
}

// Rows 8-12 of one picture, from its first column.
using KeyRows = std::array<std::string_view, 5>;
constexpr int kKeyTopRow = 8;

struct ShapeStyle {
  KeyRows rows;
  ColourPair colour;
};

// Indexed by KeyShape. A white key's row 10 also paints the lower half of the
// neighbouring black key's cell; the blanks show the black key gaps in black.
// clang-format off
constexpr std::array<ShapeStyle, 4> kShapes{{
  {{"##.", "##.", "##_", "###", "^^^"}, {4, 1}},   // WhiteLeft
  {{" # ", " # ", "_#_", "###", "^^^"}, {15, 1}},  // WhiteMiddle
  {{" ##", " ##", "_##", "###", "^^^"}, {2, 1}},   // WhiteRight
  {{"##",  "##",  "^^",  "..",  ".."},  {13, 3}},  // Black
}};

// The playable range, columns 30-53, as the piano picture shows it. Rows 8
// and 9 end at column 52: column 53 is the next octave's first black key.
constexpr int kRangeFirstColumn = 30;
constexpr KeyRows kUnlitRange{
  "##  #  ####  #  #  ####",
  "##  #  ####  #  #  ####",
  "##__#__####__#__#__####_",
  "########################",
  "^^^^^^^^^^^^^^^^^^^^^^^^",
};
// clang-format on

// Writes each run of legend cells with one print; '.' cells are skipped.
void paintRows(Console& console, const KeyRows& rows, int firstColumn) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string_view legend = rows[r];
    std::size_t i = 0;
    while (i < legend.size()) {
      if (legend[i] == '.') {
        ++i;
        continue;
      }
      std::string run;
      const std::size_t start = i;
      for (; i < legend.size() && legend[i] != '.'; ++i) run += static_cast<char>(legendCode(legend[i]));
      console.locate(kKeyTopRow + static_cast<int>(r), firstColumn + static_cast<int>(start));
      console.print(run);
    }
  }
}

void drawStatusBox(Console& console) {
  constexpr int kInteriorWidth = 21;
  useColour(console, kBoxFrame);
  printAt(console, 13, 28,
          std::string(" ") + box::kDoubleTopLeft + repeated(box::kDoubleHorizontal, kInteriorWidth) +
              box::kDoubleTopRight + " ");
  printAt(console, 14, 28, std::string(" ") + box::kDoubleVertical);
  useColour(console, kBoxInterior);
  console.print(std::string(kInteriorWidth, ' '));
  useColour(console, kBoxFrame);
  console.print(std::string(1, box::kDoubleVertical) + " ");
  printAt(console, 15, 28,
          std::string(" ") + box::kDoubleBottomLeft + repeated(box::kDoubleHorizontal, kInteriorWidth) +
              box::kDoubleBottomRight + " ");

  useColour(console, kShadow);
  printAt(console, 16, 30, repeated("\xB1\xB0 \xB0\xB1\xB2\xDB\xB2", 3) + "\xB1");
  printAt(console, 15, 53, "\xB2\xB1");
  printAt(console, 14, 53, "\xB2\xB1");
}

// One row of the key-map table, columns 14-68: 13 cells of three columns
// between the side pieces, with a cross piece after each of the first 12.
std::string tableRow(char left, char fill, char cross, char right) {
  const std::string cell = repeated(fill, 3);
  return " " + std::string(1, left) + repeated(cell + cross, 12) + cell + right + " ";
}

constexpr int kTableLeft = 14;
constexpr std::array<int, 3> kCellRows{18, 20, 22};
constexpr int kFirstWallColumn = 19;
constexpr int kLastWallColumn = 63;

void drawKeyMapFrame(Console& console) {
  useColour(console, kTableFrame);
  using namespace box;
  printAt(console, 17, kTableLeft, tableRow(kDoubleTopLeft, kDoubleHorizontal, kDoubleDownSingle, kDoubleTopRight));
  for (const int row : kCellRows) {
    printAt(console, row, kTableLeft,
            std::string(" ") + kDoubleVertical + std::string(51, ' ') + kDoubleVertical + " ");
  }
  printAt(console, 19, kTableLeft, tableRow(kDoubleLeftTee, kDoubleHorizontal, kDoubleCrossSingle, kDoubleRightTee));
  printAt(console, 21, kTableLeft, tableRow(kDoubleLeftSingle, kSingleHorizontal, kSingleCross, kDoubleRightSingle));
  printAt(console, 23, kTableLeft, tableRow(kDoubleBottomLeft, kDoubleHorizontal, kDoubleUpSingle, kDoubleBottomRight));
}

// The names in one line, each in its four columns; the blanks cover the cell
// walls, which are drawn again after the letters.
void drawNoteNameLine(Console& console) {
  useColour(console, kNoteName);
  console.locate(18, nameColumn(PianoKey::C));
  std::string line;
  for (const PianoKeyInfo& info : kPianoKeys) {
    line += info.name;
    if (info.key != PianoKey::UpperC) line += std::string(4 - info.name.size(), ' ');
  }
  console.print(line);
}

// Each letter stands under its note name: the sharps' keys two rows under
// the names, the naturals' four.
void drawComputerKeys(Console& console) {
  useColour(console, kComputerKey);
  printAt(console, 22, 16, " F       G       H   J       K       L       ;   '");
  printAt(console, 20, 16, "     T       Y           I       O       P");
}

void drawCellWalls(Console& console) {
  useColour(console, kTableFrame);
  for (const int row : kCellRows) {
    for (int column = kFirstWallColumn; column <= kLastWallColumn; column += 4)
      printAt(console, row, column, std::string(1, box::kSingleVertical));
  }
}

void drawTableShadow(Console& console) {
  useColour(console, kShadow);
  printAt(console, 24, 16, repeated(" \xB0\xB1\xB2\xDB\xB2\xB1\xB0", 6) + " \xB0\xB1\xB2\xDB\xB2\xB1");
  for (int row = 18; row <= 23; ++row) printAt(console, row, 69, "\xB2\xB1");
}

}  // namespace

void drawKeyboardScreen(Console& console) {
  drawStatusBox(console);
  drawKeyMapFrame(console);
  drawNoteNameLine(console);
  drawComputerKeys(console);
  drawCellWalls(console);
  drawTableShadow(console);
}

void resetNoteNames(Console& console) {
  useColour(console, kNoteName);
  for (const PianoKeyInfo& info : kPianoKeys) printAt(console, 18, nameColumn(info.key), info.name);
  useColour(console, kLitName);
}

void resetKeys(Console& console) {
  useColour(console, kUnlitKeys);
  paintRows(console, kUnlitRange, kRangeFirstColumn);
  useColour(console, kLitName);
}

void highlightKey(Console& console, PianoKey key) {
  const PianoKeyInfo& info = pianoKeyInfo(key);
  const ShapeStyle& style = kShapes[static_cast<std::size_t>(info.shape)];
  useColour(console, style.colour);
  paintRows(console, style.rows, info.keyColumn);
}

void markNote(Console& console, PianoKey key) {
  resetNoteNames(console);
  resetKeys(console);
  printAt(console, 18, nameColumn(key), pianoKeyInfo(key).name);
  highlightKey(console, key);
}

void showSustain(Console& console, Switch sustain) {
  useColour(console, kSustainField);
  printAt(console, 14, 35, sustain == Switch::On ? "Sustain ON " : "Sustain OFF");
}

void showTremolo(Console& console, TremoloText text) {
  useColour(console, kEffectField);
  switch (text) {
    case TremoloText::Off:
      printAt(console, 11, 10, "Trem OFF");
      break;
    // The program's own spelling.
    case TremoloText::SwitchedOn:
      printAt(console, 11, 10, "Tremelo   ");
      break;
    case TremoloText::SwitchedOff:
      printAt(console, 11, 10, "Trem OFF  ");
      break;
  }
}

void showVibrato(Console& console, Switch vibrato) {
  useColour(console, kEffectField);
  printAt(console, 11, 20, vibrato == Switch::On ? "Vibrato  " : "Vibro OFF");
}

void showQuitHint(Console& console) {
  useColour(console, kQuitHint);
  printAt(console, 1, 27, " Press (Q) to quit this mode ");
}

void showOctave(Console& console, int octave) {
  assert(octave >= kLowestOctave && octave <= kHighestOctave);
  useColour(console, kFieldCaption);
  printAt(console, 15, 3, " Control=A/Z ");
  useColour(console, kFieldValue);
  // The number is shown as a number is printed: a sign blank, the digit, a blank.
  console.print(" OCTAVE: " + std::to_string(octave) + " ");
}

void showDuration(Console& console, std::string_view label) {
  useColour(console, kFieldCaption);
  printAt(console, 15, 55, " 0-9 ");
  useColour(console, kFieldValue);
  console.print(" DURATION: ");
  console.print(label);
}

}  // namespace tunedeck
