#pragma once
// tunerun --output: the song played on a clock of its own, as fast as it can
// go, and its tone timeline written as a WAV or MIDI file while it plays, so
// that memory does not grow with the song. The timeline is the one tunerun
// plays: each record's tone, its quarter gap and the closing one-tick
// silence, in the ToneGenerator's 1/22-tick steps. The song plays twice: once
// to find that it can be played and how long the file will be (which its
// header says first), once to write it; a song from standard input is kept
// in a temporary copy for the second time.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <ostream>
#include <string>
#include <vector>

#include "apps/tunerun/tunerun.h"
#include "apps/tunerun/tunerun_options.h"
#include "sound/render/wav_file.h"
#include "sound/audio_output.h"

namespace tunedeck {

struct SongTimeline {
  std::vector<ScheduledTone> tones;
  Nanos start{0};  // when the first tone starts
  Nanos end{0};    // when the closing silence ends
};

// Plays the song of that name ("-": standard input) on a virtual clock and
// keeps its whole timeline (for tests and measures of short songs).
SongEnd collectSongTimeline(const std::string& name, SongTimeline& timeline);

// How many samples the timeline lasts at the rate, to the nearest sample.
std::uint64_t timelineSamples(const SongTimeline& timeline, int sampleRate);

// The whole export: reads the song, renders it into the output file ("-":
// standard output), reports a failure as one line on `errors`. Returns the
// exit status. Nothing is written when the song cannot be played, and an
// output that is the song itself (by any name the player would find it by)
// is refused.
int runTunerunExport(const TunerunOptions& options, std::ostream& errors);

// The notes, named after their song, rendered as tunerun renders a song
// file into a WAV or MIDI file at the path: for the editor's W and M.
// Returns nothing when the file was written, else the reason in a few words.
std::optional<std::string> exportSongNotes(std::span<const NoteRecord> notes, std::string_view songName,
                                           ExportFormat format, const std::string& path,
                                           std::optional<SpeakerVoice> speaker);

}  // namespace tunedeck
