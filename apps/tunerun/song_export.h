#pragma once
// tunerun --output: the song played on a clock of its own, as fast as it can
// go, its tone timeline kept and then written as a WAV or MIDI file. The
// timeline is the one tunerun plays: each record's tone, its quarter gap and
// the closing one-tick silence, in the ToneGenerator's 1/22-tick steps.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "apps/tunerun/tunerun.h"
#include "apps/tunerun/tunerun_options.h"
#include "sound/wav_file.h"
#include "tones/audio_output.h"

namespace tunedeck {

struct SongTimeline {
  std::vector<ScheduledTone> tones;
  Nanos start{0};  // when the first tone starts
  Nanos end{0};    // when the closing silence ends
};

// Plays the song of that name ("-": standard input) on a virtual clock.
SongEnd collectSongTimeline(const std::string& name, SongTimeline& timeline);

// How many samples the timeline lasts at the rate, to the nearest sample.
std::uint64_t timelineSamples(const SongTimeline& timeline, int sampleRate);

// Hands the file's bytes to the sink; false when the sink failed.
// A WAV file sounds the speaker's voice; a MIDI file holds the notes as given.
bool writeSongExport(const SongTimeline& timeline, ExportFormat format, int sampleRate, const ByteSink& sink,
                     SpeakerVoice voice = SpeakerVoice::Clean);

// The whole export: reads the song, renders it into the output file ("-":
// standard output), reports a failure as one line on `errors`. Returns the
// exit status. Nothing is written when the song cannot be played.
int runTunerunExport(const TunerunOptions& options, std::ostream& errors);

}  // namespace tunedeck
