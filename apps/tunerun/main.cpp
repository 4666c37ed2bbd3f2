// tunerun: plays the song file named on the command line, in a terminal, in
// a window or without a screen, or renders it into a WAV or MIDI file.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "apps/display_options.h"
#include "apps/sound_notices.h"
#include "apps/speaker_option.h"
#include "apps/tunerun/midi_import.h"
#include "apps/tunerun/song_export.h"
#include "apps/tunerun/tunerun.h"
#include "apps/tunerun/tunerun_options.h"
#include "base/environment.h"
#include "base/failure.h"
#include "base/program_paths.h"
#include "songfile/song_file.h"
#include "sound/device/audio_platform.h"
#include "terminal/headless_backend.h"
#include "terminal/terminal_kind.h"
#include "terminal/terminal_platform.h"
#include "window/window_platform.h"

namespace {

using namespace tunedeck;

// Where the song plays: the terminal when there is one for both the keys and
// the screen, it can show a screen (TERM is not dumb), and the song does not
// come through standard input. Started in the background (a shell's `&`) it
// plays without a screen, as without a terminal, instead of stopping until fg.
bool playsInTerminal(const TunerunOptions& options) {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) &&
         cursorAddressingOf(environment("TERM")) != CursorAddressing::Absent &&
         songNameFromTail(options.tail) != kStandardInputName && terminalInForeground();
}

// main() has put the choice of TUNEDECK_SPEAKER in when no option gave one.
SpeakerVoice speakerOf(const TunerunOptions& options) { return options.speaker.value_or(SpeakerVoice::Clean); }

// The sound device opens once the song has opened; a song that cannot be
// played is said before anything about the sound.
int playOnScreen(const TunerunOptions& options, const std::function<std::unique_ptr<ConsoleBackend>()>& openScreen) {
  int status = 0;
  std::ostringstream report;
  AudioOutputOpenedLater audio(speakerOf(options));
  {
    const std::unique_ptr<ConsoleBackend> backend = openScreen();
    Console console(*backend);
    console.setBlinking(options.blinking.value_or(Blinking::On));
    ToneGenerator tones(console, audio);
    status = runTunerun(
        console, tones, options.tail, [&audio] { static_cast<void>(audio.open()); }, &report);
    audio.close();
  }  // the screen given back
  std::cerr << report.str();
  printSoundNotices("tunerun", audio.notice(), audio.changes(), false);
  return status;
}

int playInTerminal(const TunerunOptions& options) {
  return playOnScreen(options, [] { return openTerminalBackend("tunerun", KeysAtNotice::EndTheProgram); });
}

// The blank screen and the error screen in a window of its own.
int playInWindow(const TunerunOptions& options) {
  return playOnScreen(options, [&options] { return openWindowBackend("tunerun", options.scale); });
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
  printSoundNotices("tunerun", audio.notice(), audio.changes(), true);
  return status;
}

int exportSong(const TunerunOptions& options) {
  if (*options.output == "-" && ::isatty(STDOUT_FILENO)) {
    std::cerr << usageErrorText("tunerun", UsageError{"a sound file is not written to a terminal"});
    return kUsageErrorStatus;
  }
  return runTunerunExport(options, std::cerr);
}

int runTunerunProgram(int argc, char** argv) {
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
  const auto playOrExport = [](TunerunOptions song) {
    if (song.output) return exportSong(song);
    // Only a screen blinks: an export leaves TUNEDECK_BLINK alone.
    song.blinking = chosenBlinking("tunerun", song.blinking);
    if (!song.blinking) return kUsageErrorStatus;
    if (song.window) return playInWindow(song);
    return playsInTerminal(song) ? playInTerminal(song) : playWithoutScreen(song);
  };
  if (const std::string name = givenSongName(options.tail); name != kStandardInputName) {
    if (const std::optional<std::string> midi = midiFileNamed(name)) {
      return runTunerunOnMidi(options, *midi, std::cerr, playOrExport);
    }
  }
  return playOrExport(options);
}

}  // namespace

namespace {

// Kept back so that, when memory runs out, the exception that says so can
// still be made: without it a limit that leaves the runtime no room for its
// own emergency store ends the program by abort.
void* memoryReserve = nullptr;

void releaseReserveAndFail() {
  if (memoryReserve == nullptr) throw std::bad_alloc();
  std::free(memoryReserve);
  memoryReserve = nullptr;
  throw std::bad_alloc();
}

int outOfMemory() {
  std::fprintf(stderr, "tunerun: %s\n", std::string(errorMessage(ErrorKind::OutOfMemory)).c_str());
  return kTunerunFailed;
}

}  // namespace

// Memory that cannot be had, anywhere, ends the program with one line and
// status 1 like any other failure; what was half written has been removed
// on the way out.
int main(int argc, char** argv) {
  constexpr std::size_t kReserveBytes = 256 * 1024;
  memoryReserve = std::malloc(kReserveBytes);
  if (memoryReserve == nullptr) return outOfMemory();
  std::set_new_handler(releaseReserveAndFail);
  try {
    return runTunerunProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}
