/*
 * Builds notes and song texts for the editor tests and drives the editor in one of two ways. After
 * openSession, press sends single keys to the fixture's session; runEditor instead runs the whole
 * editor on keys typed into the backend beforehand. Both work on the same song buffer, and the
 * checks read the rig's screen, tone log and folder afterwards.
 */
#include "editor/testing/editor_test_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "editor/closing.h"
#include "editor/editor_keys.h"
#include "editor/name_tables.h"

namespace tunedeck {
std::ostream& operator<<(std::ostream& out, const CellPosition& at) {
  return out << "(" << at.row << ", " << at.column << ")";
}
}  // namespace tunedeck

namespace tunedeck::testing {

NoteEntry note(std::string_view noteName, std::string_view octaveName, std::string_view durationName) {
  return NoteEntry{entryNamed(kNoteNameTable, noteName).value,
                   entryNamed(kOctaveTable, octaveName).value,
                   entryNamed(kDurationTable, durationName).value,
                   std::string(noteName),
                   std::string(octaveName),
                   std::string(durationName)};
}

std::vector<NoteEntry> numberedSong(int count) {
  std::vector<NoteEntry> notes;
  for (int i = 1; i <= count; ++i) {
    // Note 13 takes name 1, octave 1 and length 3 of the tables. The three cycles meet again after
    // 60 notes, so notes 1 and 61 differ in base frequency alone.
    const auto pick = [i](auto& table, int size) { return table[static_cast<std::size_t>(i % size)]; };
    NoteEntry entry{static_cast<float>(i),
                    pick(kOctaveTable, 6).value,
                    pick(kDurationTable, 10).value,
                    std::string(pick(kNoteNameTable, 12).name),
                    std::string(pick(kOctaveTable, 6).name),
                    std::string(pick(kDurationTable, 10).name)};
    notes.push_back(entry);
  }
  return notes;
}

// Rounding to 1/22 tick can be off by half of that, 1/44 or about 0.023, and the 1e-6 absorbs
// floating-point error. So 9.02 ticks equal 9, and 9.03 do not; the frequency must match exactly.
bool operator==(const HeardTone& a, const HeardTone& b) {
  return a.frequency == b.frequency && std::abs(a.ticks - b.ticks) <= 1.0 / 44.0 + 1e-6;
}

std::ostream& operator<<(std::ostream& out, const HeardTone& tone) {
  return out << "{" << tone.frequency << " Hz, " << tone.ticks << " ticks}";
}

std::string songText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

EditorTest::EditorTest() : ShellRigOn(RigFolder::Fresh) {
  console.setTextMode();
  shell.state.currentMode = Mode::Editor;
}

EditorSession& EditorTest::openSession(const std::vector<NoteEntry>& notes) {
  session.emplace(EditorSession{shell, song});
  // Entries past the new notes keep what an earlier session left in the buffer; the count set
  // below is what ends the song.
  for (std::size_t i = 0; i < notes.size(); ++i) song.entries[i] = notes[i];
  session->noteCount = static_cast<int>(notes.size());
  drawEditorScreen(*session);
  redrawSong(*session);
  placeCursorOnFirstNote(*session);
  // The notes given count as the song loaded.
  rememberSavedSong(*session);
  return *session;
}

// Needs an openSession first, since the session is empty until then.
void EditorTest::press(const std::string& key) { handleEditorKey(*session, key); }

void EditorTest::pressAll(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) press(key);
}

// Catches nothing but the end of the script, so another exception still fails the test.
bool EditorTest::runEditor() {
  try {
    runSongEditor(shell, song);
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
}

void EditorTest::writeFile(const std::string& name, const std::string& text) {
  // A failed assertion returns from this method only; the test is marked as failed but runs on.
  ASSERT_TRUE(testing::writeBytes(folder() / name, text)) << name;
}

std::string EditorTest::readFile(const std::string& name) const { return testing::readBytes(folder() / name); }

bool EditorTest::fileExists(const std::string& name) const { return std::filesystem::exists(folder() / name); }

std::vector<HeardTone> EditorTest::heardTones() const {
  std::vector<HeardTone> heard;
  for (const ScheduledTone& tone : audio.tones())
    heard.push_back({tone.frequency, static_cast<double>((tone.end - tone.start).count()) / kNanosPerTick});
  return heard;
}

std::vector<CellPosition> EditorTest::highlightedCells() const {
  std::vector<CellPosition> cells;
  // Goes row by row from the left, the order in which expectOnlyHighlightAt lists its two cells.
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = console.screen().at(row, column);
      if (cell.foreground == 11 && cell.background == 2 && cell.blink) cells.push_back({row, column});
    }
  return cells;
}

void EditorTest::expectOnlyHighlightAt(CellPosition at) const {
  const std::vector<CellPosition> expected{at, {at.row, at.column + 1}};
  EXPECT_EQ(highlightedCells(), expected);
}

std::string EditorTest::cellAt(CellPosition at) const { return rowText(at.row, at.column, at.column + 1); }

// The last column is included, so cellAt gets two characters from column to column + 1.
std::string EditorTest::rowText(int row, int first, int last) const {
  return console.screen().rowCodes(row, first, last);
}

}  // namespace tunedeck::testing
