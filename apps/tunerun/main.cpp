// tunerun: plays the song file named on the command line.

#include <span>

#include "apps/tunerun/tunerun.h"
#include "sound/audio_platform.h"
#include "terminal/terminal_platform.h"
#include "base/program_paths.h"
#include "songfile/song_file.h"

int main(int argc, char** argv) {
  using namespace tunedeck;
  const std::unique_ptr<ConsoleBackend> backend = openTerminalBackend("tunerun", KeysAtNotice::EndTheProgram);
  const std::unique_ptr<AudioOutput> audio = openAudioOutput().output;
  Console console(*backend);
  ToneGenerator tones(console, *audio);
  setShippedSongsFolder(shippedSongsDirectory());
  // Everything after the program's own name; argv may even be empty.
  const char* const* first = argc > 0 ? argv + 1 : argv;
  const std::span<const char* const> arguments(first, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  return runTunerun(console, tones, commandTail(arguments));
}
