#pragma once
// A MIDI file's melody as a song: one voice (the highest sounding note, or
// the notes of one track and channel), each note's pitch on the note table
// in octaves 1-6, its value snapped to the song lengths on the bar grid
// (a record's step, its length and its quarter gap, is its length in beats),
// the silences between notes as rest records. A song exported by tunerun
// comes back as the records it was written from.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "apps/tunerun/tunerun_options.h"
#include "songfile/song_file.h"
#include "sound/render/midi_reader.h"

namespace tunedeck {

// Which notes make the melody; none: every track, every channel.
struct MelodyChoice {
  std::optional<int> track;    // from 1
  std::optional<int> channel;  // 1-16
};

// More records than this (some ten hours of quarter notes) are no melody
// but a file's mistake, such as a delta time of days: the import says so
// instead of writing them.
inline constexpr std::size_t kMostImportedRecords = 4'000'000;

// The song's records, or why there is none (no notes, too long).
std::variant<std::vector<NoteRecord>, std::string> songOfMidiScore(const MidiScore& score, const MelodyChoice& choice);

// The records as a song file's text: each line ends with CR LF.
std::string songFileText(std::span<const NoteRecord> records);

// The MIDI file a command tail names, found as a song path is (each entry in
// any case); none when it names a song file. A file is taken as MIDI by its
// first bytes, or by its extension (.mid, .midi), so that a damaged one is
// reported as a MIDI file.
std::optional<std::string> midiFileNamed(const std::string& songName);

struct MidiImport {
  std::string songText;
  // Empty when the song was made; else one line, without its line break:
  // "tunerun: a.mid: not a MIDI file".
  std::string failure;
};

// Reads the MIDI file at the path and turns its melody into song text;
// messages name the file as the user gave it.
MidiImport importMidiSong(const std::string& path, const std::string& givenName, const MelodyChoice& choice);

// Plays or renders a song as the options say (the program's own road for a song file).
using RunSong = std::function<int(const TunerunOptions&)>;

// tunerun on the MIDI file at the path: with an output of the song format the
// song file is written (old or new bytes, never a mix); else the song stands
// in an unnamed temporary file for the song file the options name, and `run`
// plays or renders it. A file that is no MIDI file, or has no notes, is one
// line on `errors`. Returns the exit status.
int runTunerunOnMidi(const TunerunOptions& options, const std::string& path, std::ostream& errors, const RunSong& run);

}  // namespace tunedeck
