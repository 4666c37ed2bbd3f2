// [F1]: a help box about the field under the cursor in the top left corner,
// with a shadow through which the screen beneath stays readable. No screen
// is saved: after the key the covered part is drawn again.

#include <array>

#include "editor/editor_keys.h"
#include "shell/error_trap.h"

namespace tunedeck {
namespace {

using HelpText = std::array<std::string_view, 5>;

// clang-format off
constexpr HelpText kNoteHelp{
    "Enter notes by pressing", "keys A thru G.  The [#]", "key raises any note a",
    "half step, except 'B'.", "Press [R] for a rest."};
constexpr HelpText kOctaveHelp{
    "  Enter octaves with   ", "keys 1 thru 5.  Octave ", "ranges start with 'C'  ",
    "and end with 'B'. Ex:  ", "    C D E F G A B     "};
constexpr HelpText kDurationHelp{
    "Enter duration with    ", "keys 1 thru 0.  1 = Wn ", "2 = Hn, 3 = Qn, 4 = En ",
    "5 = 16, 6 = 32, 7 = 64 ", "8 = H., 9 = Q., 0 = E. "};
// clang-format on

constexpr int kBoxTop = 2;
constexpr int kBoxBottom = 8;
constexpr int kBoxLeft = 4;
constexpr int kBoxWidth = 27;  // columns 4-30
constexpr int kBoxBackground = 7;
constexpr int kTextColumn = 6;
constexpr ColourPair kShadowColour{1, 5};
constexpr ColourPair kShadowNoteColour{8, 5};
constexpr int kShadowColumn = 31;

// The notes the shadow and the repaint reach: the first six of the first two groups.
constexpr int kFirstGroupStart = 1;
constexpr int kSecondGroupStart = 21;
constexpr int kCoveredNotes = 6;
constexpr int kShadowNoteOffset = kCoveredNotes - 1;  // note 6 and note 26 lie under the right shadow

constexpr std::array<EditField, 3> kFields{EditField::Note, EditField::Octave, EditField::Duration};

const HelpText& helpFor(EditField field) {
  switch (field) {
    case EditField::Note:
      return kNoteHelp;
    case EditField::Octave:
      return kOctaveHelp;
    case EditField::Duration:
      break;
  }
  return kDurationHelp;
}

void fillBox(Console& console, ColourPair colour) {
  console.setColor(colour.foreground, colour.background);
  for (int row = kBoxTop; row <= kBoxBottom; ++row) {
    console.locate(row, kBoxLeft);
    console.printSpaces(kBoxWidth);
  }
}

// The shadow repeats, in its own colours, what lies beneath it.
void drawShadow(EditorSession& session) {
  Console& console = session.console();
  printAt(console, 3, kShadowColumn, kShadowColour, std::string(2, box::kDoubleHorizontal));
  for (const int groupStart : {kFirstGroupStart, kSecondGroupStart}) {
    const int index = groupStart + kShadowNoteOffset;
    for (const EditField field : kFields) {
      const ColourPair colour = field == EditField::Note ? kShadowNoteColour : kShadowColour;
      printAt(console, cellPosition(index, field).row, kShadowColumn, colour, shownText(session, index, field));
    }
  }
  const int bottomRow = cellPosition(kSecondGroupStart, EditField::Duration).row;
  printAt(console, bottomRow, kTextColumn, kShadowColour, "Duration..");
  for (int index = kSecondGroupStart; index < kSecondGroupStart + kShadowNoteOffset; ++index)
    console.print(shownText(session, index, EditField::Duration) + " ");
}

void restoreGroupStart(EditorSession& session, int groupStart) {
  Console& console = session.console();
  for (const EditField field : kFields) {
    const CellPosition first = cellPosition(groupStart, field);
    console.locate(first.row, first.column);
    for (int index = groupStart; index < groupStart + kCoveredNotes; ++index) {
      const ColourPair colour = normalCellColour(field);
      console.setColor(colour.foreground, colour.background);
      console.print(shownText(session, index, field) + " ");
    }
  }
}

}  // namespace

void restoreUnderHelpBox(EditorSession& session) {
  Console& console = session.console();
  fillBox(console, kScreenColour);
  printAt(console, 2, 27, kScreenColour, "Editing:");
  printAt(console, 3, kBoxLeft, kScreenColour, box::kDoubleTopLeft + std::string(28, box::kDoubleHorizontal));
  constexpr std::array<std::string_view, 3> kLabels{" Note......", " Octave....", " Duration.."};
  for (int row = 4; row <= 9; ++row)
    printAt(console, row, kBoxLeft, kScreenColour,
            box::kDoubleVertical + std::string(kLabels[static_cast<std::size_t>((row - 4) % 3)]));
  restoreGroupStart(session, kFirstGroupStart);
  restoreGroupStart(session, kSecondGroupStart);
}

EditorStep helpKey(EditorSession& session, char) {
  Console& console = session.console();
  fillBox(console, ColourPair{1, kBoxBackground});
  drawShadow(session);
  const HelpText& text = helpFor(session.cursorField);
  for (std::size_t line = 0; line < text.size(); ++line)
    printAt(console, 3 + static_cast<int>(line), kTextColumn, ColourPair{1, kBoxBackground}, text[line]);
  // Closing the window closes the box as a key does, but leaves the close
  // for the key loop, which asks about unsaved changes.
  console.waitUntil(kForever, WakeOn::QueuedKeyOrClose);
  if (!console.closeRequested()) waitForAnyKey(console);
  restoreUnderHelpBox(session);
  drawCell(session, session.cursorIndex, session.cursorField, true);
  return EditorStep::Continue;
}

}  // namespace tunedeck
