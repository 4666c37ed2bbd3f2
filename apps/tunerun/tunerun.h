#pragma once
// The command-line player: plays the one song file named on the command line,
// any key stopping it; a file that cannot be played shows the error screen.

#include <span>
#include <string>
#include <string_view>

#include "screen/console.h"
#include "tones/tone_generator.h"

namespace tunedeck {

// Exit statuses: 0 when the song played to its end or a key stopped it,
// 1 after the error screen.
inline constexpr int kTunerunPlayed = 0;
inline constexpr int kTunerunFailed = 1;

// The command tail as the command interpreter handed it over: the arguments
// after the program's name, joined by single blanks.
std::string commandTail(std::span<const char* const> arguments);

// The song name: the tail without its leading blanks and with a-z upper-cased;
// blanks inside or after the name stay, and no extension is added.
std::string songNameFromTail(std::string_view tail);

// Runs the whole program on the given console and returns its exit status.
int runTunerun(Console& console, ToneGenerator& tones, std::string_view tail);

}  // namespace tunedeck
