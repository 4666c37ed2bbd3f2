#pragma once
// W and M in the editor: the song, as it stands in the editor, written as
// NAME.wav or NAME.mid in the working folder beside NAME.sng (where a save
// puts the song), by the exporters tunerun renders with; the editor is
// handed them at start-up. Row 21 says what became of the file.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/editor_session.h"

namespace tunedeck {

enum class SoundFileKind { Wav, Midi };

// Writes the notes, named after the song, as a file of that kind at the
// path; returns nothing when it was written, else why not, in a few words.
using SongFileExporter = std::function<std::optional<std::string>(
    std::span<const NoteRecord> notes, std::string_view songName, SoundFileKind kind, const std::string& path)>;

// None, the default: W and M say that this program writes no sound files.
void setSongFileExporter(SongFileExporter exporter);

// W and M (upper-cased); nothing for any other key.
std::optional<EditorStep> exportKey(EditorSession& session, char code);

}  // namespace tunedeck
