// tunerun: plays the song file named on the command line, in a terminal, in
// a window or without a screen, or renders it into a WAV or MIDI file.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "apps/sound_notices.h"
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

// The sound device opens once the song has opened; a song that cannot be
// played is said before anything about the sound.
int playOnScreen(const TunerunOptions& options, std::unique_ptr<ConsoleBackend> (*openScreen)()) {
  int status = 0;
  AudioOutputOpenedLater audio(speakerOf(options));
  {
    const std::unique_ptr<ConsoleBackend> backend = openScreen();
    Console console(*backend);
    ToneGenerator tones(console, audio);
    status = runTunerun(console, tones, options.tail, [&audio] { static_cast<void>(audio.open()); });
    audio.close();
  }  // the screen given back
  printSoundNotices("tunerun", audio.notice(), false);
  return status;
}

int playInTerminal(const TunerunOptions& options) {
  return playOnScreen(options, [] { return openTerminalBackend("tunerun", KeysAtNotice::EndTheProgram); });
}

// The blank screen and the error screen in a window of its own.
int playInWindow(const TunerunOptions& options) {
  return playOnScreen(options, [] { return openWindowBackend("tunerun"); });
}

int playWithoutScreen(const TunerunOptions& options) {
  HeadlessBackend backend;
  AudioOutputOpenedLater audio(speakerOf(options));
  Console console(backend);
  ToneGenerator tones(console, audio);
  const int status = runHeadlessTunerun(console, tones, options.tail, std::cerr, [&audio] {
    if (const std::string& notice = audio.open(); !notice.empty()) std::cerr << "tunerun: " << notice << '\n';
  });
  audio.close();
  printSoundNotices("tunerun", audio.notice(), true);
  return status;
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
  // A file-size limit makes an over-large write fail (EFBIG) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  setShippedSongsFolder(shippedSongsDirectory());
  if (options.output) return exportSong(options);
  if (options.window) return playInWindow(options);
  return playsInTerminal(options) ? playInTerminal(options) : playWithoutScreen(options);
}
