/*
 * Works out where a note stands on the screen and draws the song there, along with the frame,
 * labels, legend, file name, signs and message row. drawEditorScreen paints the screen with an
 * empty grid; redrawSong then fills in the notes through drawNote and drawCell. drawCell takes its
 * place from cellPosition, its text from shownText and its colour from the mark and cursor in the
 * session, so those must be up to date before a cell is drawn.
 */
#include <algorithm>
#include <string>

#include "editor/closing.h"

#include "editor/editor_session.h"

namespace tunedeck {
namespace {

constexpr int kFirstGridRow = 4;
constexpr int kFirstGridColumn = 16;
constexpr int kCellPitch = 3;
constexpr int kGridAreaLastRow = 18;
// Twenty notes at three columns make 60, less the blank after the last one. With a start at column
// 16 the grid ends at column 74, inside the frame's right edge at 76.
constexpr int kGridAreaWidth = 59;

constexpr int kFrameLeft = 4;
constexpr int kFrameRight = 76;
constexpr int kFrameTopRow = 3;
constexpr int kFrameBottomRow = 24;
constexpr int kFrameInnerWidth = kFrameRight - kFrameLeft - 1;

constexpr int kFileNameColumn = 36;
constexpr int kFileNameWidth = 12;  // eight characters and ".sng"
// Between the file name and "[F1]", which nothing else uses.
constexpr int kChangedSignColumn = kFileNameColumn + kFileNameWidth;
constexpr int kNoteByNoteColumn = 50;
constexpr std::string_view kNoteByNoteSign = "Note by note";

constexpr int kLegendColumn = 5;
constexpr int kMessageRow = 21;
constexpr int kMessageWidth = 60;

constexpr std::string_view kGroupLabels[] = {"Note......", "Octave....", "Duration.."};

}  // namespace

// Notes count from 1, hence the subtraction before dividing. With 20 notes to a group, note 26 is
// in group 1 at place 5, so its name stands at row 4 + 3 = 7, column 16 + 15 = 31. The field's
// enum value is the row offset, so the order of EditField has to match kGroupLabels.
CellPosition cellPosition(int index, EditField field) {
  const int group = (index - 1) / kNotesPerGroup;
  const int place = (index - 1) % kNotesPerGroup;
  return {kFirstGridRow + kCellPitch * group + static_cast<int>(field), kFirstGridColumn + kCellPitch * place};
}

namespace {

const std::string& nameIn(const NoteEntry& entry, EditField field) {
  return field == EditField::Note ? entry.noteName : field == EditField::Octave ? entry.octaveName : entry.durationName;
}

}  // namespace

// The result has exactly two characters, even for an empty name, so printing it overwrites the
// whole cell.
std::string cellText(const NoteEntry& entry, EditField field) {
  std::string text = nameIn(entry, field).substr(0, 2);
  text.resize(2, ' ');
  return text;
}

// The index is checked first, so the cursor's place behind the last note can be drawn without
// reading an entry there.
std::string shownText(EditorSession& session, int index, EditField field) {
  return index <= session.noteCount ? cellText(session.entry(index), field) : "  ";
}

// The mark and the cursor may stand in either order and beyond the last note, so both are cut to
// the song before they are sorted. With the mark at 5 and the cursor at 2 the run is 2 to 5; if
// only 3 notes are left, it is 2 to 3. Both ends belong to the run.
std::optional<NoteRun> markedRun(const EditorSession& session) {
  if (!session.markStart || session.noteCount == 0) return std::nullopt;
  const int start = std::min(*session.markStart, session.noteCount);
  const int cursor = std::min(session.cursorIndex, session.noteCount);
  return NoteRun{std::min(start, cursor), std::max(start, cursor)};
}

// Both signs are printed in either state, as blanks when off, so a sign that no longer holds is
// wiped.
void drawEditorSigns(EditorSession& session) {
  printAt(session.console(), 2, kChangedSignColumn, kFileNameColour, unsavedChanges(session) ? "*" : " ");
  const std::string sign(kNoteByNoteSign);
  printAt(session.console(), 2, kNoteByNoteColumn, kFileNameColour,
          session.noteByNote ? sign : std::string(sign.size(), ' '));
}

ColourPair normalCellColour(EditField field) { return field == EditField::Note ? kNoteCellColour : kOtherCellColour; }

void drawCell(EditorSession& session, int index, EditField field, bool highlighted) {
  const CellPosition at = cellPosition(index, field);
  // A note without a name here shows the bare grid, under the cursor too; its
  // blanks still wipe what a note shifted away by Ins or Del left there.
  const bool nameless = index <= session.noteCount && nameIn(session.entry(index), field).empty();
  const std::optional<NoteRun> run = markedRun(session);
  const bool marked = run && index >= run->first && index <= run->last;
  // The cursor wins over the mark and the mark over the normal colour. A nameless cell gives up
  // only the cursor colour and still shows the mark.
  const ColourPair colour = highlighted && !nameless ? kCursorColour : marked ? kMarkedColour : normalCellColour(field);
  printAt(session.console(), at.row, at.column, colour, shownText(session, index, field));
}

void drawNote(EditorSession& session, int index) {
  for (const EditField field : {EditField::Note, EditField::Octave, EditField::Duration})
    drawCell(session, index, field, false);
}

// Cells behind the last note are not touched, so this alone does not wipe notes that a shorter
// song no longer has.
void redrawSong(EditorSession& session) {
  for (int index = 1; index <= session.noteCount; ++index) drawNote(session, index);
}

void drawLegend(Console& console) {
  printAt(console, 20, kLegendColumn, kLegendColour,
          "    Notes: A-G,#,R           Octaves: 1-5             Duration: 1-0");
  printAt(console, 22, kLegendColumn, kLegendColour,
          " [Enter] to play highlighted note.  [P] to play;  Any key to stop.");
  printAt(console, 23, kLegendColumn, kLegendColour, " [Esc] to exit without saving.     ");
  // These two go on where the line above left the cursor, in the colour it set, so no other output
  // may come between them.
  console.print(" [S] to save");
  console.print(" [Q] to save and exit.");
}

void clearMessageRow(Console& console) {
  console.setColor(kLegendColour.foreground, kLegendColour.background);
  console.locate(kMessageRow, kLegendColumn);
  console.printSpaces(kMessageWidth);
}

// Prints only as many columns as the text has; a longer message already on the row must be cleared
// first, or its end stays visible. The flag records that a message is up, and clearMessage takes
// it back.
void showMessage(EditorSession& session, std::string_view text) {
  printAt(session.console(), kMessageRow, kLegendColumn, kFileNameColour, text);
  session.messageShown = true;
}

void clearMessage(EditorSession& session) {
  clearMessageRow(session.console());
  session.messageShown = false;
}

void drawFileName(EditorSession& session) {
  Console& console = session.console();
  console.setColor(kFileNameColour.foreground, kFileNameColour.background);
  console.locate(2, kFileNameColumn);
  // The full width is blanked first, so a short name leaves nothing of a longer one.
  console.printSpaces(kFileNameWidth);
  console.locate(2, kFileNameColumn);
  console.print(session.shell.state.currentFile);
}

// Clearing comes first because it wipes everything. The notes and the two signs are not drawn here
// and have to follow.
void drawEditorScreen(EditorSession& session) {
  Console& console = session.console();
  console.setColor(kScreenColour.foreground, kScreenColour.background);
  console.cls();

  printAt(console, 2, 27, kScreenColour, "Editing: ");
  printAt(console, 2, kFileNameColumn, kFileNameColour, session.shell.state.currentFile);
  printAt(console, 2, 63, kFileNameColour, "[F1]");
  console.setColor(kScreenColour.foreground, kScreenColour.background);
  console.print(" for help");

  const std::string rule(kFrameInnerWidth, box::kDoubleHorizontal);
  printAt(console, kFrameTopRow, kFrameLeft, kScreenColour, box::kDoubleTopLeft + rule + box::kDoubleTopRight);
  for (int row = kFrameTopRow + 1; row < kFrameBottomRow; ++row) {
    printAt(console, row, kFrameLeft, kScreenColour, std::string(1, box::kDoubleVertical));
    printAt(console, row, kFrameRight, kScreenColour, std::string(1, box::kDoubleVertical));
  }
  printAt(console, kFrameBottomRow, kFrameLeft, kScreenColour, box::kDoubleBottomLeft + rule + box::kDoubleBottomRight);

  for (int group = 0; group < kSongCapacity / kNotesPerGroup; ++group)
    for (int line = 0; line < 3; ++line)
      printAt(console, kFirstGridRow + kCellPitch * group + line, 6, kScreenColour, kGroupLabels[line]);

  drawLegend(console);

  // Only blanks are printed here, so the background is all that shows and no foreground is given.
  console.setColor(std::nullopt, kGridBackground);
  for (int row = kFirstGridRow; row <= kGridAreaLastRow; ++row) {
    console.locate(row, kFirstGridColumn);
    console.printSpaces(kGridAreaWidth);
  }
}

// Takes the numbers and leaves the names behind, so a value without a name in the tables is still
// saved as it was read.
NoteRecord noteRecordOf(const NoteEntry& entry) {
  return NoteRecord{entry.baseFrequency, entry.octaveFactor, entry.durationTicks};
}

}  // namespace tunedeck
