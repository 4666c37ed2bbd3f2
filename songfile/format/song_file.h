#pragma once
// Song files: Note records as text, one open file at a time. Every reader and
// writer of the system goes through these operations; a failure goes to the
// program-wide error hook (console/failure.h) and the Outcome says how it ended.

#include <filesystem>
#include <string>

#include "console/failure.h"

namespace tunedeck {

struct NoteRecord {
  float baseFrequency = 0;
  float octaveFactor = 0;
  float durationTicks = 0;
  friend bool operator==(const NoteRecord&, const NoteRecord&) = default;
};

// How a file opened for writing reaches the disk.
enum class WriteMode {
  Replace,    // written beside the old file and renamed over it when closed: old or new bytes, never a mix
  Streaming,  // written in place and flushed often, so a crash keeps all but the last moment (recording)
};

// The name is read again on every attempt, so a recovery that changes the
// shared name (passed by reference) is followed when the open is retried.
Outcome openSongForReading(const std::string& name);
bool atEndOfSong();
Outcome readNoteRecord(NoteRecord& record);
Outcome openSongForWriting(const std::string& name, WriteMode mode = WriteMode::Replace);
Outcome writeNoteRecord(const NoteRecord& record);
// Closes the open song file, if any; for a written file this is where it is
// committed to disk, and where a failed write shows.
Outcome closeSong();

// The tone of a record in whole hertz: the single-precision product, halves to even.
int noteTone(const NoteRecord& record);

// The writer's form of a number: "440", ".5625", "1E+07", "-.5".
std::string formatSongNumber(float value);

// File names on a case-sensitive file system, matched as the program's
// users expect: without regard to case.
bool songFileExists(const std::string& name);
// Renames; fails with "File already exists" when a file of the new name exists in any case.
Outcome renameSongFile(const std::string& from, const std::string& to);
// Deletes exactly the one file named (its case-variant on disk), no patterns.
Outcome deleteSongFile(const std::string& name);

// Where the songs that ship with the program are found when the working
// folder has no file of the name (read-only).
void setShippedSongsFolder(const std::filesystem::path& folder);

}  // namespace tunedeck
