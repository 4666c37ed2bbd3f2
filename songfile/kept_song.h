#pragma once
// The working file "default.sng" holds a new song until it is named, and a
// song left there when the user gave no name. The fallbacks that rewrite it
// (the editor's template, playback's silent record) first move such a song
// to the next free name "default1.sng", "default2.sng", ... so none is lost.

#include <optional>
#include <string>
#include <string_view>

#include "songfile/song_file.h"

namespace tunedeck {

inline constexpr std::string_view kWorkingFile = "default.sng";

// A new song: 100 quarter rests in octave 3, so a letter typed over a cell
// gives a quarter note. The editor's fallback writes it too.
inline constexpr int kTemplateNotes = 100;
inline constexpr NoteRecord kTemplateRest{0, 8, 9};
// The record of silence the fallbacks write outside the editor.
inline constexpr NoteRecord kSilentRecord{0, 0, 0};

// File names match without regard to case, so "DEFAULT.sng" is the working file too.
bool isWorkingFile(std::string_view name);

// What becomes of the song in the working file before a fallback rewrites it.
struct KeptSong {
  enum class Outcome {
    NothingToKeep,  // no working file, or one that holds only silent fallback records
    Moved,          // the song now has the name `name`
    NotMoved,       // a song is there and could not be moved: the working file must stay as it is
  };
  Outcome outcome = Outcome::NothingToKeep;
  std::string name;
};

// Whether the text of a song holds anything a fallback would destroy: false
// only for an empty file and for one whose every record is a rest the
// fallbacks write themselves ("0,0,0" or "0,8,9").
bool songTextWorthKeeping(const std::string& text);

// Moves a song worth keeping out of the working file. Raises no error: a
// recovery calls it while it runs.
KeptSong keepWorkingSong();

}  // namespace tunedeck
