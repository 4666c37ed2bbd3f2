// tunedeck: the music program. Chooses the real backends and runs the shell.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/display_options.h"
#include "apps/sound_notices.h"
#include "apps/speaker_option.h"
#include "apps/tunedeck/tunedeck_options.h"
#include "apps/tunerun/song_export.h"
#include "base/program_paths.h"
#include "editor/exporting.h"
#include "editor/song_editor.h"
#include "instrument/audition.h"
#include "instrument/instrument_keys.h"
#include "instrument/recording.h"
#include "menu/main_menu.h"
#include "menu/startup.h"
#include "midi/midi_input.h"
#include "playback/playback.h"
#include "console/console.h"
#include "shell/error_trap.h"
#include "shell/shell.h"
#include "songfile/song_file.h"
#include "sound/device/audio_platform.h"
#include "terminal/terminal_platform.h"
#include "music/tone_generator.h"
#include "window/window_platform.h"

namespace {

// How the instrument reads its keys: the option's reading, else
// TUNEDECK_KEYS's. A value it does not know ends the program here, before the
// screen is taken, with one line.
tunedeck::KeyReading chosenInstrumentKeys(std::optional<tunedeck::KeyReading> option) {
  if (option) return *option;
  const char* value = std::getenv("TUNEDECK_KEYS");
  if (const auto reading = tunedeck::instrumentKeysNamed(value ? value : "")) return *reading;
  std::fprintf(stderr, "tunedeck: TUNEDECK_KEYS must be \"positions\" or \"characters\", not \"%s\"\n", value);
  std::exit(2);
}

const char* environmentValue(const char* name) { return std::getenv(name); }

// The user's preferences, less what the environment overrides; none without
// a file. A file that cannot be read, or a bad line in it, ends the program
// here with one line, as a bad option does.
tunedeck::TunedeckOptions userPreferences() {
  using namespace tunedeck;
  const std::string path = tunedeckPreferencesPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  std::string text;
  int error = fd < 0 ? errno : 0;
  // A preferences file is a few lines: anything longer is no such file.
  constexpr std::size_t kLongest = 64 * 1024;
  while (fd >= 0 && error == 0) {
    char block[4096];
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
    if (text.size() > kLongest) error = EFBIG;
  }
  if (fd >= 0) ::close(fd);
  if (error != 0) {
    std::fprintf(stderr, "tunedeck: cannot read %s: %s\n", path.c_str(), std::strerror(error));
    std::exit(kUsageErrorStatus);
  }
  auto preferences = readTunedeckPreferences(text, path);
  if (const auto* bad = std::get_if<UsageError>(&preferences)) {
    std::fprintf(stderr, "tunedeck: %s\n", bad->message.c_str());
    std::exit(kUsageErrorStatus);
  }
  return preferencesUnderEnvironment(std::get<TunedeckOptions>(std::move(preferences)), &environmentValue);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tunedeck;
  const auto asked = parseTunedeckCommandLine(programArguments(argc, argv));
  if (const int status = answerCommandLine("tunedeck", asked, tunedeckHelpText()); status >= 0) return status;
  // Help, version and a bad command line are answered whatever the preferences say.
  const auto parsed = parseTunedeckCommandLine(programArguments(argc, argv), userPreferences());
  const SpeakerChoice speaker = chosenSpeakerVoice(std::get<TunedeckOptions>(parsed).speaker);
  if (!speaker.error.empty()) {
    std::fprintf(stderr, "tunedeck: %s\n", speaker.error.c_str());
    return kUsageErrorStatus;
  }

  const std::optional<Blinking> blinking = chosenBlinking("tunedeck", std::get<TunedeckOptions>(parsed).blinking);
  if (!blinking) return kUsageErrorStatus;

  const KeyReading instrumentKeys = chosenInstrumentKeys(std::get<TunedeckOptions>(parsed).keys);
  // A file-size limit makes an over-large write fail (EFBIG) instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // A musical keyboard, opened before the screen is taken, so that a source
  // named with --midi that is not there is told in one line. A MIDI system
  // that does not answer within the bound is told after the screen instead.
  NoteInbox notes;
  const MidiChoice& midiChoice = std::get<TunedeckOptions>(parsed).midi;
  const MidiInput midi(notes, midiChoice);
  if (midiChoice.sources == MidiChoice::Sources::Named && midi.answered() && !midi.connected()) {
    std::fprintf(stderr, "tunedeck: no MIDI source matches \"%s\"\n", midiChoice.name.c_str());
    return 1;
  }
  const DisplayRequest request = std::get<TunedeckOptions>(parsed).display;
  int status = 0;
  std::string soundNotice;
  // Read after the output has gone: its closing may tell a change too.
  std::shared_ptr<const SoundNotices> soundChanges;
  {
    auto display = openChosenDisplay("tunedeck", request, std::get<TunedeckOptions>(parsed).scale);
    display->listenForNotes(notes);
    Console console(*display);
    console.setBlinking(*blinking);
    // The start-up tune, where it plays, is the first thing heard: a song.
    const bool tunePlays = !std::get<TunedeckOptions>(parsed).noIntro;
    AudioOpening opening = openAudioOutput(speaker.voice, tunePlays ? ToneUse::Song : ToneUse::Live);
    soundNotice = std::move(opening.notice);
    soundChanges = std::move(opening.changes);
    const std::unique_ptr<AudioOutput> audio = std::move(opening.output);
    ToneGenerator tones(console, *audio);
    Shell shell{console, tones, {}, instrumentKeys};
    installErrorTrap(shell);
    // The editor's song table lives for the whole run, so a song left in it is
    // still there when the editor starts again.
    SongBuffer editorSong;
    setShippedSongsFolder(shippedSongsDirectory());

    // What the Main menu's keys start, and what plays a song dropped on its window.
    MenuActivities activities;
    activities.audition = runAuditionActivity;
    activities.recording = runRecording;
    activities.playback = runPlayback;
    activities.playDropped = runPlaybackOfFile;
    activities.editor = [&editorSong](Shell& s) { runSongEditor(s, editorSong); };
    // W and M in the editor render as tunerun does, in the voice the program plays in.
    setSongFileExporter([voice = speaker.voice](std::span<const NoteRecord> song, std::string_view name,
                                                SoundFileKind kind, const std::string& path) {
      return exportSongNotes(song, name, kind == SoundFileKind::Wav ? ExportFormat::Wav : ExportFormat::Midi, path,
                             voice);
    });

    // A song named on the command line: its activity first, as if its key and its name had been typed.
    ActivityEntry first = nullptr;
    if (const std::optional<StartingSong>& song = std::get<TunedeckOptions>(parsed).startingSong) {
      if (song->activity == StartingSong::Activity::Editor) {
        first = [&editorSong, name = song->name](Shell& s) { runSongEditorOn(s, editorSong, name); };
      } else {
        first = [name = song->name](Shell& s) { runPlaybackOf(s, name); };
      }
    }
    // An activity named with --start (the desktop entry's actions), as if its key had been typed.
    if (const std::optional<StartActivity> start = std::get<TunedeckOptions>(parsed).startActivity) {
      constexpr std::array<char, 4> kKeys{'A', 'R', 'P', 'E'};
      first = [&activities, key = kKeys[static_cast<int>(*start)]](Shell& s) { runMenuChoice(s, activities, key); };
    }

    // Returning, not exiting, lets the backends close the sound device and
    // restore the terminal.
    status = runTunedeck(shell, activities, first, tunePlays ? StartupTune::Played : StartupTune::Skipped);
  }
  printSoundNotices("tunedeck", soundNotice, soundChanges.get(), false);
  if (!midi.answered()) std::fprintf(stderr, "tunedeck: %s\n", kMidiDidNotAnswer);
  return status;
}
