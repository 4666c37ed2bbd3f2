#pragma once
// The song editor's data and the drawing of its screen: the song table, the
// cursor, and the note grid of five groups of twenty notes.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/drawing.h"
#include "shell/shell.h"
#include "songfile/song_file.h"

namespace tunedeck {

inline constexpr int kSongCapacity = 100;
inline constexpr int kNotesPerGroup = 20;

// One note as the song holds it (the three numbers) and as the grid shows it
// (the three names, empty when loading met no known value yet).
struct NoteEntry {
  float baseFrequency = 0;
  float octaveFactor = 0;
  float durationTicks = 0;
  std::string noteName;
  std::string octaveName;
  std::string durationName;
  friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

// Entries 1-100. Loading overwrites only as many entries as the file holds,
// so entries past the song keep what an earlier run of the editor left.
struct SongBuffer {
  std::array<NoteEntry, kSongCapacity> entries;
  NoteEntry& at(int index) { return entries[static_cast<std::size_t>(index - 1)]; }
  const NoteEntry& at(int index) const { return entries[static_cast<std::size_t>(index - 1)]; }
};

// The rest that [R] and Ins put in: no pitch, no octave, a quarter.
inline const NoteEntry kRestEntry{0.0f, 0.0f, 9.0f, "~~", "--", "Qn"};

enum class EditField { Note, Octave, Duration };

// What a key handler leaves the key loop to do.
enum class EditorStep { Continue, End };

// One change to the song, as U takes it back and Ctrl-R puts it back.
enum class ChangeKind {
  Entry,   // the note at index changed: before, after
  Insert,  // a rest was put in at index; before is the entry the shift pushed out at the end
  Delete,  // the note at index was taken out; before is that note
  Block,   // a run of notes was cut or put in: the whole table before and after
};

struct SongChange {
  ChangeKind kind;
  int index;
  EditField field;  // the cursor's field when the key made the change
  int countBefore;  // noteCount before the change
  NoteEntry before;
  NoteEntry after;
  int timesSounded = 0;  // as the key let the changed note sound: the sharp twice
  // A block step only: noteCount and the cursor after it, and every entry
  // before and after, as a cut or a paste moves all the notes behind it.
  int countAfter = 0;
  int cursorAfter = 0;
  std::vector<NoteEntry> tableBefore{};
  std::vector<NoteEntry> tableAfter{};
};

// The changes of one editor session, oldest first; the first `applied` are in
// the song, the rest are undone ones that Ctrl-R can put back.
struct SongHistory {
  std::vector<SongChange> changes;
  std::size_t applied = 0;
};

// The state of one run of the editor.
struct EditorSession {
  Shell& shell;
  SongBuffer& song;
  // The notes as last loaded or written: what differs from them is unsaved.
  std::vector<NoteRecord> savedSong{};
  int noteCount = 0;
  int cursorIndex = 1;
  EditField cursorField = EditField::Note;
  // A message (a failed save, a song read only in part) stands on row 21 until the next key.
  bool messageShown = false;
  SongHistory history{};
  // The next [S] or [Q] asks for a name: a save failed, so the song can go
  // elsewhere, or the file holds more notes than the editor shows, so it is
  // replaced only after the overwrite question.
  bool nameNeeded = false;
  // Where V started the marked run; the run reaches from there to the cursor.
  std::optional<int> markStart{};
  // The notes Y copied or X cut, which I puts in.
  std::vector<NoteEntry> copiedNotes{};
  // N: a note letter or R goes on to the next note.
  bool noteByNote = false;
  // Esc over unsaved changes asked; the next key answers.
  bool leaveAsked = false;

  Console& console() { return shell.console; }
  NoteEntry& entry(int index) { return song.at(index); }
  NoteEntry& cursorEntry() { return song.at(cursorIndex); }
  // Entry 1 of an empty song is not part of it.
  bool cursorOnSong() const { return cursorIndex <= noteCount; }
};

// clang-format off
inline constexpr ColourPair kScreenColour   {1, 6};   // background, labels, frame
inline constexpr ColourPair kFileNameColour {12, 6};  // file name, "[F1]", the save message
inline constexpr ColourPair kLegendColour   {0, 6};
inline constexpr ColourPair kNoteCellColour {11, 4};
inline constexpr ColourPair kOtherCellColour{1, 4};   // octave and duration cells
inline constexpr ColourPair kCursorColour   {27, 2};  // light cyan blinking on bright blue
inline constexpr ColourPair kMarkedColour   {14, 5};  // yellow on dark purple: the notes V marked
// clang-format on
inline constexpr int kGridBackground = 4;

struct CellPosition {
  int row;
  int column;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// Note i lies in group (i-1)/20 at place (i-1)%20: rows 4, 7, ... 16 plus the field, columns 16, 19, ... 73.
CellPosition cellPosition(int index, EditField field);

// The name a cell shows, padded to its two columns.
std::string cellText(const NoteEntry& entry, EditField field);
// What the grid shows at a cell: blanks for a note past the end of the song.
std::string shownText(EditorSession& session, int index, EditField field);
ColourPair normalCellColour(EditField field);

// The notes V marked, first and last, within the song; nothing without a mark.
struct NoteRun {
  int first;
  int last;
  friend bool operator==(const NoteRun&, const NoteRun&) = default;
};
std::optional<NoteRun> markedRun(const EditorSession& session);

// Row 2 beside the file name: a "*" while the song holds unsaved changes,
// and the note-by-note entry's sign while it is on.
void drawEditorSigns(EditorSession& session);

// A cell of a note past the end of the song shows blanks on the grid background,
// which is also how a deleted note is wiped.
void drawCell(EditorSession& session, int index, EditField field, bool highlighted);
void drawNote(EditorSession& session, int index);
void redrawSong(EditorSession& session);
void drawLegend(Console& console);
// Row 21 between the legend lines, which the prompts and the messages cover.
void clearMessageRow(Console& console);
// A one-line message on row 21, in the file name's colours, until the next key.
void showMessage(EditorSession& session, std::string_view text);
void clearMessage(EditorSession& session);
void drawFileName(EditorSession& session);
void drawEditorScreen(EditorSession& session);

// The entry as a Note record, and its tone.
NoteRecord noteRecordOf(const NoteEntry& entry);

}  // namespace tunedeck
