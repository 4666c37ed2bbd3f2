#include "shell/error_trap.h"

#include <string>
#include <string_view>

#include "shell/furniture.h"
#include "songfile/kept_song.h"
#include "songfile/song_file.h"

namespace tunedeck {
namespace {

// Clears the running flag on every way out of a recovery, a thrown one included.
class RunningFlag {
 public:
  explicit RunningFlag(SharedState& state) : state_(state) { state_.recoveryRunning = true; }
  ~RunningFlag() { state_.recoveryRunning = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  SharedState& state_;
};

constexpr std::string_view kMissingFileMessage = "  BAD FILE MODE OR FILE NOT FOUND!  ";
constexpr int kBlinkingBrightRed = 20;
constexpr int kBlack = 1;

// The falling buzz: short tones from 140 Hz down in steps of 8, then a long low one.
constexpr int kBuzzHighest = 140;
constexpr int kBuzzStep = 8;
constexpr int kBuzzLowest = 70;
constexpr double kBuzzStepTicks = 0.6;
constexpr double kBuzzEndTicks = 8;

// Replaces the file with the records; false when that failed. The caller
// holds the running flag, so a failure here is not trapped again: it ends the
// program, or, where the caller lets it, only this write.
bool writeFallbackSong(SharedState& state, std::string_view name, const NoteRecord& record, int count,
                       FallbackFailure onFailure = FallbackFailure::EndsProgram) {
  state.fallbackFailure = onFailure;
  alreadyReported(closeSong());
  bool written = openSongForWriting(std::string(name)) == Outcome::Done;
  for (int i = 0; i < count && written; ++i) written = writeNoteRecord(record) == Outcome::Done;
  written = closeSong() == Outcome::Done && written;
  state.fallbackFailure = FallbackFailure::EndsProgram;
  return written;
}

void showTrapMessage(Console& console, std::string_view message) {
  console.locate(19, 23);
  console.setColor(kBlinkingBrightRed, kBlack);
  console.print(message);
}

void sayFileMissing(Console& console, ToneGenerator& tones) {
  showTrapMessage(console, kMissingFileMessage);
  soundFallingBuzz(tones);
}

// Shown with the failure's message, so it is read before the key that goes on.
constexpr int kKeptSongRow = 21;
constexpr int kKeptSongForeground = 14;  // yellow, as the overwrite question

Resolution recoverMissingFile(Shell& shell) {
  const bool inPlayback = shell.state.currentMode == Mode::Playback;
  // Only playback writes the fallback, so only there can a song in it be lost.
  const WorkingSongKept kept = inPlayback ? keepSongInWorkingFile() : WorkingSongKept{};
  if (kept.message) {
    shell.console.locate(kKeptSongRow, 23);
    shell.console.setColor(kKeptSongForeground, kBlack);
    shell.console.print(*kept.message);
  }
  sayFileMissing(shell.console, shell.tones);
  waitForAnyKey(shell.console);
  drawScreenFrame(shell.console);
  drawTitleBanner(shell.console);
  shell.state.currentFile = kPlaybackFallback;
  // A song that could not be moved away is played instead of the silent record.
  if (inPlayback && kept.mayRewrite) {
    static_cast<void>(writeFallbackSong(shell.state, kPlaybackFallback, kSilentRecord, 1));
  }
  return Resolution::Retry;
}

// In the editor a template that cannot be written (a full disk, a read-only
// folder) must not end the program and take the song on screen with it: the
// failed operation fails instead, and the editor says its save failed.
Resolution recoverWithTemplate(Shell& shell) {
  shell.state.currentFile = kWorkingFile;
  shell.state.templateWriteFailure.reset();
  const bool inEditor = shell.state.currentMode == Mode::Editor;
  const NoteRecord record = inEditor ? kTemplateRest : kSilentRecord;
  const WorkingSongKept kept = keepSongInWorkingFile();
  if (kept.message) shell.state.keptSongMessage = kept.message;
  // A song that could not be moved away is opened as it is, rather than lost.
  if (!kept.mayRewrite) return Resolution::Retry;
  if (!writeFallbackSong(shell.state, kWorkingFile, record, kTemplateNotes,
                         inEditor ? FallbackFailure::GivesUp : FallbackFailure::EndsProgram)) {
    return Resolution::End;
  }
  return Resolution::Retry;
}

Resolution recoverFromRename(Shell& shell) {
  shell.state.renameFailed = RenameFlag::Set;
  return Resolution::Continue;
}

Resolution runRecovery(Recovery recovery, Shell& shell) {
  switch (recovery) {
    case Recovery::MissingFile:
      return recoverMissingFile(shell);
    case Recovery::Template:
      return recoverWithTemplate(shell);
    case Recovery::Rename:
      return recoverFromRename(shell);
  }
  return Resolution::End;
}

Resolution handleFailure(Shell& shell, ErrorKind kind) {
  SharedState& state = shell.state;
  if (state.recoveryRunning && state.fallbackFailure == FallbackFailure::GivesUp) {
    state.templateWriteFailure = kind;
    return Resolution::End;
  }
  if (state.recoveryRunning || !state.recoveryInForce) endProgramWithError(kind);
  const RunningFlag running(state);
  return runRecovery(*state.recoveryInForce, shell);
}

}  // namespace

void installErrorTrap(Shell& shell) {
  shell.state.recoveryInForce.reset();
  shell.state.recoveryRunning = false;
  setErrorHandler([&shell](ErrorKind kind) { return handleFailure(shell, kind); });
}

void putRecoveryInForce(Shell& shell, Recovery recovery) { shell.state.recoveryInForce = recovery; }

WorkingSongKept keepSongInWorkingFile() {
  const KeptSong kept = keepWorkingSong();
  switch (kept.outcome) {
    case KeptSong::Outcome::NothingToKeep:
      return {};
    case KeptSong::Outcome::Moved:
      return {true, " The song in " + std::string(kWorkingFile) + " is kept as " + kept.name + "."};
    case KeptSong::Outcome::NotMoved:
      break;
  }
  return {false, " " + std::string(kWorkingFile) + " holds a song and could not be moved."};
}

void waitForAnyKey(Console& console) { console.readKey(); }

void showFailureUntilKey(Console& console, ErrorKind kind) {
  showTrapMessage(console, "  " + std::string(errorMessage(kind)) + "  ");
  waitForAnyKey(console);
}

void soundFallingBuzz(ToneGenerator& tones) {
  for (int frequency = kBuzzHighest; frequency >= kBuzzLowest; frequency -= kBuzzStep) {
    alreadyReported(tones.sound(frequency, kBuzzStepTicks));
  }
  alreadyReported(tones.sound(kBuzzLowest, kBuzzEndTicks));
}

}  // namespace tunedeck
