#pragma once
// The Playback activity: song files chosen by name and played with tempo
// keys, one song after the other, until Esc.

#include <string>
#include <string_view>

#include "console/console.h"
#include "shell/shell.h"

namespace tunedeck {

// The tempo after a key taken while a song plays: "." multiplies it by 0.9,
// "," by 1.11111 (both in single precision, so the two are not exact
// inverses), space sets it back to 1; any other key leaves it. No limits.
float tempoAfterKey(float tempo, std::string_view key);

// Row 19 inside the prompt's box: " Now Playing File......" and the blinking name.
void drawPlayingLine(Console& console, std::string_view fileName);

// The activity of the Main menu's key P. Puts the missing-file recovery in
// force, asks for songs until Esc and plays each; every song starts at tempo 1.
void runPlayback(Shell& shell);
// The same with the first song's name typed into the File-name prompt beforehand.
void runPlaybackOf(Shell& shell, std::string_view typedName);
// The same for a song file dropped on the window, by its path: as its name
// typed where that name opens it, else the file itself, its name shown.
void runPlaybackOfFile(Shell& shell, const std::string& path);

}  // namespace tunedeck
