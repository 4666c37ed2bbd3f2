#include "playback/playback.h"

#include <filesystem>
#include <optional>
#include <string>

#include "playback/title_panel.h"
#include "shell/dropped_songs.h"
#include "shell/error_trap.h"
#include "shell/furniture.h"
#include "songfile/notes.h"
#include "songfile/song_file.h"
#include "songfile/song_names.h"
#include "shell/name_prompts.h"

namespace tunedeck {
namespace {

// The tempo keys. The factors are the single-precision values 0.899999976
// and 1.11110997, so "." then "," leaves the tempo at 0.99999893.
struct TempoKey {
  std::string_view key;
  float factor;
};
constexpr TempoKey kFaster{".", 0.9F};
constexpr TempoKey kSlower{",", 1.11111F};
constexpr std::string_view kNormalTempo = " ";
constexpr float kNormal = 1.0F;

// Records of exactly one tick are the joined steps of a held note: they
// follow each other without the quarter-length gap the others get.
constexpr float kJoinedStepTicks = 1.0F;

constexpr int kPromptTopRow = 18;

// Playing line: row 19, columns 22-60, the name from column 45 blinking dark red.
constexpr int kPlayingRow = 19;
constexpr int kPlayingLeft = 22;
constexpr int kPlayingWidth = 39;
constexpr int kPlayingNameColumn = 45;
constexpr int kPlayingForeground = 1;
constexpr int kPlayingBackground = 6;
constexpr int kBlinkingDarkRed = 28;
constexpr std::string_view kPlayingCaption = " Now Playing File......            ";

// How a song's playing ended.
enum class SongEnd {
  Finished,  // the end of the file
  Stopped,   // Esc: the activity ends too
  Failed,    // a record or tone failed and the recovery could not mend it
};

// A record is played as its tone, then (unless it is a joined step) a silent
// quarter of its scaled length. A tone the generator refused, even after the
// recovery, ends the song: sounding the same values again cannot succeed.
bool soundRecord(ToneGenerator& tones, const NoteRecord& record, float tempo) {
  const float length = record.durationTicks * tempo;
  if (tones.sound(noteTone(record), length) == Outcome::Ended) return false;
  if (record.durationTicks == kJoinedStepTicks) return true;
  return tones.sound(0, gapTicksAfter(length)) != Outcome::Ended;
}

// Plays the open song to its end. The keyboard is looked at once per record,
// while the previous record still sounds, so a tempo key acts on the next one.
SongEnd playOpenSong(Shell& shell) {
  const SongTones song(shell.tones);
  float tempo = kNormal;
  while (!atEndOfSong()) {
    const std::string key = shell.console.pollKey();
    if (key == keys::kEscape) return SongEnd::Stopped;
    tempo = tempoAfterKey(tempo, key);
    NoteRecord record;
    // After a failed read the recovery has closed the file, so nothing more
    // of this song can be read: it ends here.
    if (readNoteRecord(record) != Outcome::Done) return SongEnd::Failed;
    if (!soundRecord(shell.tones, record, tempo)) return SongEnd::Failed;
  }
  return SongEnd::Finished;
}

void endActivity(Console& console) {
  clearCentreArea(console);
  drawPianoDecoration(console);
}

}  // namespace

float tempoAfterKey(float tempo, std::string_view key) {
  if (key == kFaster.key) return tempo * kFaster.factor;
  if (key == kSlower.key) return tempo * kSlower.factor;
  if (key == kNormalTempo) return kNormal;
  return tempo;
}

void drawPlayingLine(Console& console, std::string_view fileName) {
  console.setColor(kPlayingForeground, kPlayingBackground);
  console.locate(kPlayingRow, kPlayingLeft);
  console.printSpaces(kPlayingWidth);
  console.locate(kPlayingRow, kPlayingLeft);
  console.print(kPlayingCaption);
  console.locate(kPlayingRow, kPlayingNameColumn);
  console.setColor(kBlinkingDarkRed, kPlayingBackground);
  console.print(fileName);
}

namespace {

// A dropped song's file name without ".sng", as the keys type it.
std::string typedStemOf(const std::string& path) {
  std::string name = typedNameOf(std::filesystem::path(path).filename().string()).value_or("");
  constexpr std::size_t kExtension = 4;
  if (name.size() > kExtension) name.resize(name.size() - kExtension);
  return name;
}

// Asks for songs and plays them until Esc; the first name, or the first
// file by its path, may be given.
void playChosenSongs(Shell& shell, std::optional<std::string_view> firstName,
                     std::optional<std::string> firstPath = std::nullopt) {
  Console& console = shell.console;
  shell.state.currentMode = Mode::Playback;
  putRecoveryInForce(shell, Recovery::MissingFile);
  drawScreenFrame(console);
  drawTitleBanner(console);
  TitleList titles(console, shell.state.songTitles);
  for (;;) {
    drawTitlePanel(console);
    std::string shownName;
    Outcome opened = Outcome::Done;
    if (firstPath) {
      // The field shows the name as far as it holds it; the file is the one dropped.
      typeFileName(shell, kPromptTopRow, FileNameUse::Play, &titles, typedStemOf(*firstPath));
      shell.state.currentFile = *firstPath;
      shownName = typedNameOf(std::filesystem::path(*firstPath).filename().string()).value_or("?");
      // The recovery's retry opens what currentFile then names (kPlaybackFallback).
      opened = openSongPathForReading(shell.state.currentFile);
      firstPath.reset();
    } else if (firstName) {
      shell.state.currentFile = typeFileName(shell, kPromptTopRow, FileNameUse::Play, &titles, *firstName);
      firstName.reset();
    } else {
      askFileName(shell, kPromptTopRow, FileNameUse::Play, &titles);
    }
    if (shell.state.currentFile.empty()) return;
    // A name that cannot be opened brings the recovery, which opens
    // kPlaybackFallback in its place; only when that fails too is nothing open.
    if (shownName.empty()) {
      opened = openSongForReading(shell.state.currentFile);
      shownName = shell.state.currentFile;
    } else if (shell.state.currentFile == kPlaybackFallback) {
      shownName = shell.state.currentFile;
    }
    if (opened != Outcome::Done) continue;
    drawPlayingLine(console, shownName);
    const SongEnd end = playOpenSong(shell);
    alreadyReported(closeSong());
    if (end == SongEnd::Stopped) {
      endActivity(console);
      return;
    }
  }
}

}  // namespace

void runPlayback(Shell& shell) { playChosenSongs(shell, std::nullopt); }

void runPlaybackOf(Shell& shell, std::string_view typedName) { playChosenSongs(shell, typedName); }

void runPlaybackOfFile(Shell& shell, const std::string& path) {
  if (const std::optional<std::string> name = promptNameOf(path)) return runPlaybackOf(shell, *name);
  playChosenSongs(shell, std::nullopt, path);
}

}  // namespace tunedeck
