// tunerun: plays the song file named on the command line, in a terminal, in
// a window or without a screen, or renders it into a WAV or MIDI file.

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "apps/display_options.h"
#include "apps/speaker_option.h"
#include "apps/tunerun/song_export.h"
#include "apps/tunerun/tunerun.h"
#include "apps/tunerun/tunerun_options.h"
#include "base/program_paths.h"
#include "songfile/song_file.h"
#include "sound/audio_platform.h"
#include "terminal/headless_backend.h"
#include "terminal/terminal_platform.h"
#include "window/window_platform.h"

namespace {

using namespace tunedeck;

// Where the song plays: the terminal when there is one for both the keys and
// the screen, and the song does not come through standard input.
bool playsInTerminal(const TunerunOptions& options) {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) &&
         songNameFromTail(options.tail) != kStandardInputName;
}

// main() has put the choice of TUNEDECK_SPEAKER in when no option gave one.
SpeakerVoice speakerOf(const TunerunOptions& options) { return options.speaker.value_or(SpeakerVoice::Clean); }

int playInTerminal(const TunerunOptions& options) {
  const std::unique_ptr<ConsoleBackend> backend = openTerminalBackend("tunerun", KeysAtNotice::EndTheProgram);
  const std::unique_ptr<AudioOutput> audio = openAudioOutput(speakerOf(options)).output;
  Console console(*backend);
  console.setBlinking(options.blinking.value_or(Blinking::On));
  ToneGenerator tones(console, *audio);
  return runTunerun(console, tones, options.tail);
}

// The blank screen and the error screen in a window of its own.
int playInWindow(const TunerunOptions& options) {
  const std::unique_ptr<ConsoleBackend> backend = openWindowBackend("tunerun", options.scale);
  const std::unique_ptr<AudioOutput> audio = openAudioOutput(speakerOf(options)).output;
  Console console(*backend);
  console.setBlinking(options.blinking.value_or(Blinking::On));
  ToneGenerator tones(console, *audio);
  return runTunerun(console, tones, options.tail);
}

int playWithoutScreen(const TunerunOptions& options) {
  HeadlessBackend backend;
  AudioOpening opening = openAudioOutput(speakerOf(options));
  if (!opening.notice.empty()) std::cerr << "tunerun: " << opening.notice << '\n';
  const std::unique_ptr<AudioOutput> audio = std::move(opening.output);
  Console console(backend);
  ToneGenerator tones(console, *audio);
  return runHeadlessTunerun(console, tones, options.tail, std::cerr);
}

int exportSong(const TunerunOptions& options) {
  if (*options.output == "-" && ::isatty(STDOUT_FILENO)) {
    std::cerr << usageErrorText("tunerun", UsageError{"a sound file is not written to a terminal"});
    return kUsageErrorStatus;
  }
  return runTunerunExport(options, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parseTunerunCommandLine(programArguments(argc, argv));
  if (const int status = answerCommandLine("tunerun", parsed, tunerunHelpText()); status >= 0) return status;
  TunerunOptions options = std::get<TunerunOptions>(parsed);
  const SpeakerChoice speaker = chosenSpeakerVoice(options.speaker);
  if (!speaker.error.empty()) {
    std::fprintf(stderr, "tunerun: %s\n", speaker.error.c_str());
    return kUsageErrorStatus;
  }
  options.speaker = speaker.voice;
  options.blinking = chosenBlinking("tunerun", options.blinking);
  if (!options.blinking) return kUsageErrorStatus;
  setShippedSongsFolder(shippedSongsDirectory());
  if (options.output) return exportSong(options);
  if (options.window) return playInWindow(options);
  return playsInTerminal(options) ? playInTerminal(options) : playWithoutScreen(options);
}
