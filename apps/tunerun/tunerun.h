#pragma once
// The command-line player: plays the one song file named on the command line.
// In a terminal any key stops it and a file that cannot be played shows the
// error screen; without one it plays with no screen and says what failed in
// one line. The same play of the song also feeds the export to WAV and MIDI.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "console/console.h"
#include "music/tone_generator.h"
#include "songfile/song_file.h"

namespace tunedeck {

// Exit statuses: 0 when the song played to its end or a key stopped it,
// 1 when it could not be played (2, a usage error: base/command_line.h).
inline constexpr int kTunerunPlayed = 0;
inline constexpr int kTunerunFailed = 1;

// The song name that stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

// The command tail as the command interpreter handed it over: the arguments
// after the program's name, joined by single blanks.
std::string commandTail(std::span<const char* const> arguments);

// The song name's upper-cased form: the tail without its leading blanks and
// with a-z upper-cased; blanks inside or after the name stay. The song is
// looked for by the name as given first (openSongPathForReading), so of two
// case variants the one named exactly plays.
std::string songNameFromTail(std::string_view tail);

// How one play of a song file ended.
struct SongEnd {
  enum class Kind { Played, KeyPressed, Failed };
  Kind kind = Kind::Played;
  std::optional<ErrorKind> error;  // Failed: the error raised; none when no song was named
  std::int64_t line = 0;           // Failed at a record: the line on which it began, else 0
};

// Called once the song has opened, before its first record is read: the
// place to open the sound device, so that a song that cannot be played is
// said before anything about the sound.
using WhenSongOpens = std::function<void()>;
// Sees each record as it is read, before it sounds (the MIDI export's source).
using SeeRecord = std::function<void(const NoteRecord&)>;

// Plays the song of that name ("-": standard input): each record's tone and a
// quarter-length gap, the keyboard looked at once per record, then a silence
// of one tick. Every failure ends the song at once; nothing is retried.
SongEnd playSongFile(Console& console, ToneGenerator& tones, const std::string& name,
                     const WhenSongOpens& whenOpened = {}, const SeeRecord& seeRecord = {});

// A failure as one line without the line break, naming the song as the user
// gave it: "tunerun: song.sng:3: Input past end".
std::string failureLine(std::string_view givenName, const SongEnd& end);

// The name as given, the one the song is opened by and messages show: the
// tail without its leading blanks.
std::string givenSongName(std::string_view tail);

// In a terminal: the blank screen while the song plays, the error screen on a
// failure; then what failed goes to `report` as without a terminal (one line,
// for the caller to print once the screen is given back). Returns the exit
// status: no song named is a usage error here too.
int runTunerun(Console& console, ToneGenerator& tones, std::string_view tail, const WhenSongOpens& whenOpened = {},
               std::ostream* report = nullptr);

// Without a terminal: no screen and no keys; a failure or a missing name is
// one line on `errors`. Returns the exit status.
int runHeadlessTunerun(Console& console, ToneGenerator& tones, std::string_view tail, std::ostream& errors,
                       const WhenSongOpens& whenOpened = {});

}  // namespace tunedeck
