// tunerun: plays the song file named on the command line.

#include <cstring>
#include <span>

#include "apps/tunerun/tunerun.h"
#include "base/program_paths.h"
#include "songfile/song_file.h"
#include "sound/audio_platform.h"
#include "terminal/terminal_platform.h"
#include "window/window_platform.h"

int main(int argc, char** argv) {
  using namespace tunedeck;
  // Everything after the program's own name; argv may even be empty.
  const char* const* first = argc > 0 ? argv + 1 : argv;
  std::span<const char* const> arguments(first, argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  // A leading --window opens the window (--terminal, the default, is taken
  // too); the rest is the song. Without a terminal tunerun opens no window
  // by itself: it is a tool for scripts as much as for people.
  const bool window = !arguments.empty() && std::strcmp(arguments[0], "--window") == 0;
  if (window || (!arguments.empty() && std::strcmp(arguments[0], "--terminal") == 0)) arguments = arguments.subspan(1);

  const std::unique_ptr<ConsoleBackend> backend =
      window ? openWindowBackend("tunerun") : openTerminalBackend("tunerun", KeysAtNotice::EndTheProgram);
  const std::unique_ptr<AudioOutput> audio = openAudioOutput().output;
  Console console(*backend);
  ToneGenerator tones(console, *audio);
  setShippedSongsFolder(shippedSongsDirectory());
  return runTunerun(console, tones, commandTail(arguments));
}
