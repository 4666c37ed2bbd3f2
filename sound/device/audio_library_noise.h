#pragma once
// The audio libraries' own messages (ALSA's errors, SDL's log) go nowhere:
// they would land on a full-screen display or among a script's output. What
// the programs have to say about the sound they say themselves, in one line.

namespace tunedeck {

// Takes effect for every later call into ALSA and SDL in this process.
void silenceAudioLibraries();

}  // namespace tunedeck
