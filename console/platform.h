#pragma once
// Chooses the real backends for a program's entry, in order of preference,
// falling back where the platform lacks something.

#include <memory>
#include <string>
#include <string_view>

#include "console/audio_output.h"
#include "console/console_backend.h"

namespace tunedeck {

// The terminal backend on standard input and output: raw mode, alternate
// screen, restored on every way out. When there is no terminal it prints one
// line naming the program and exits with status 1. Installs the fatal hook
// that restores the terminal and prints "<program>: <message>".
std::unique_ptr<ConsoleBackend> openTerminalBackend(std::string_view programName);

// SDL2 audio when a device opens, else silence on the same schedule.
// Prints nothing: a full-screen program may show audioOutputNotice() later.
std::unique_ptr<AudioOutput> openAudioOutput();

// Why the last openAudioOutput() plays silently, as one short line, or ""
// when it sounds or silence was asked for (SDL_AUDIODRIVER=dummy).
std::string audioOutputNotice();

// The notice for an opening that failed for the reason given ("" for none).
std::string silentAudioNotice(std::string_view failure);

}  // namespace tunedeck
