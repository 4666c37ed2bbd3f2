#pragma once
// The notes the audition loop and sustain mode play, written to the song
// being recorded when the Record activity runs them.

#include "base/failure.h"
#include "shell/shell.h"
#include "songfile/song_file.h"

namespace tunedeck {

// Writes the record to the open song file when the activity records; Done otherwise.
Outcome recordWhenRecording(const Shell& shell, const NoteRecord& record);

}  // namespace tunedeck
