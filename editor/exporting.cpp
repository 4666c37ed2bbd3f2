/*
 * Answers the W and M keys by handing the notes in the editor to one exporter kept for the whole
 * program. exportKey picks the kind of file, and writeSoundFile then checks for an exporter, for
 * notes and for a usable file name, in that order, before it calls out. Refusals, failures and
 * successes alike end as a line on the message row, and the editor goes on.
 */
#include "editor/exporting.h"

#include <vector>

#include "songfile/song_names.h"

namespace tunedeck {
namespace {

// Row 21's message fits between the legend's columns.
constexpr std::size_t kLongestMessage = 60;

// Being local to the function, the slot is built by its first caller, so filling it at start-up
// depends on no initialisation order. It is empty until then, which writeSoundFile tests.
SongFileExporter& exporterSlot() {
  static SongFileExporter exporter;
  return exporter;
}

// "TUNE.sng" is the song TUNE: the name without its extension, in any case.
std::string songNameOf(const std::string& file) {
  // A shorter name cannot end in the extension, and the subtraction below would wrap around.
  if (file.size() < kSongExtension.size()) return file;
  const std::string_view end = std::string_view(file).substr(file.size() - kSongExtension.size());
  if (!sameNameIgnoringCase(end, kSongExtension)) return file;
  return file.substr(0, file.size() - kSongExtension.size());
}

void say(EditorSession& session, std::string text) {
  // 60 characters stay whole; 61 become the first 57 and three dots, 60 again.
  if (text.size() > kLongestMessage) text = text.substr(0, kLongestMessage - 3) + "...";
  showMessage(session, text);
}

EditorStep writeSoundFile(EditorSession& session, SoundFileKind kind) {
  const std::string name = songNameOf(session.shell.state.currentFile);
  const std::string file = name + (kind == SoundFileKind::Wav ? ".wav" : ".mid");
  if (!exporterSlot()) {
    say(session, " No sound files are written here.");
    return EditorStep::Continue;
  }
  if (session.noteCount == 0) {
    say(session, " The song has no notes: no " + file + " written.");
    return EditorStep::Continue;
  }
  const std::optional<std::string> path = diskNameOf(file);
  if (!path) {
    say(session, " " + file + " is not a file name.");
    return EditorStep::Continue;
  }
  std::vector<NoteRecord> notes;
  // Entries count from 1, and the records are copies, so the exporter gets no hold on the
  // session's own notes.
  for (int index = 1; index <= session.noteCount; ++index) notes.push_back(noteRecordOf(session.entry(index)));
  const std::optional<std::string> failure = exporterSlot()(notes, name, kind, *path);
  say(session, failure ? " " + file + " not written: " + *failure : " " + file + " written.");
  return EditorStep::Continue;
}

}  // namespace

void setSongFileExporter(SongFileExporter exporter) { exporterSlot() = std::move(exporter); }

std::optional<EditorStep> exportKey(EditorSession& session, char code) {
  if (code == 'W') return writeSoundFile(session, SoundFileKind::Wav);
  if (code == 'M') return writeSoundFile(session, SoundFileKind::Midi);
  return std::nullopt;
}

}  // namespace tunedeck
