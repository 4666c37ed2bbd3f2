#include "instrument/audition.h"

#include <algorithm>
#include <array>

#include "instrument/keyboard_notes.h"
#include "instrument/instrument_keys.h"
#include "instrument/keyboard_screen.h"
#include "instrument/recorded_notes.h"
#include "instrument/note_lengths.h"
#include "instrument/sustain_mode.h"
#include "shell/furniture.h"
#include "songfile/notes.h"

namespace tunedeck {
namespace {

// The dotted lengths; keys 1-7 are the plain ones.
constexpr std::array<DurationKey, 3> kAuditionDurationKeys{{
    {'8', {length::kDottedHalf, ".Half   "}},
    {'9', {length::kDottedQuarter, ".Quarter"}},
    {'0', {length::kDottedEighth, ".Eighth "}},
}};

constexpr NoteLength kStartLength = kPlainDurationKeys[2].length;  // key 3, a quarter note
constexpr int kStartOctave = 3;

struct AuditionLoop {
  int octave = kStartOctave;
  NoteLength length = kStartLength;
};

// 2 to the power of the octave: exact, so products with it round only once.
float octaveFactorOf(int octave) { return static_cast<float>(1 << octave); }

// Sounds the note or rest and its gap, then writes its record (the gap is
// not written: players add it again). False when the activity cannot go on.
bool playNote(Shell& shell, const NoteRecord& record) {
  if (shell.tones.sound(noteTone(record), record.durationTicks) == Outcome::Ended) return false;
  if (shell.tones.sound(0, gapTicksAfter(record.durationTicks)) == Outcome::Ended) return false;
  return recordWhenRecording(shell, record) != Outcome::Ended;
}

enum class PassResult {
  Next,
  Quit,          // the loop ends the activity
  AlreadyEnded,  // sustain mode has ended it
};

PassResult playPianoKey(Shell& shell, PianoKey key, float octaveFactor, const NoteLength& length) {
  markNote(shell.console, key);
  // The upper C is the C of the next octave.
  const float factor = key == PianoKey::UpperC ? octaveFactor * 2 : octaveFactor;
  const NoteRecord note{pianoKeyInfo(key).baseFrequency, factor, length.durationTicks};
  return playNote(shell, note) ? PassResult::Next : PassResult::Quit;
}

PassResult actOnKey(Shell& shell, AuditionLoop& loop, float octaveFactor, const std::string& key) {
  if (const std::optional<PianoKey> piano = pianoKeyFor(key))
    return playPianoKey(shell, *piano, octaveFactor, loop.length);
  if (const std::optional<NoteLength> chosen = lengthForKey(kAuditionDurationKeys, key)) {
    loop.length = *chosen;
  } else if (key == " ") {
    // A rest leaves the lit key as it is.
    if (!playNote(shell, {0, 0, loop.length.durationTicks})) return PassResult::Quit;
  } else if (key == "A") {
    loop.octave = std::min(loop.octave + 1, kHighestOctave);
  } else if (key == "Z") {
    loop.octave = std::max(loop.octave - 1, kLowestOctave);
  } else if (key == "S") {
    if (runSustainMode(shell, octaveFactor, loop.length) == SustainExit::ActivityEnded) return PassResult::AlreadyEnded;
  } else if (key == "Q" || key == keys::kEscape) {
    return PassResult::Quit;
  }
  return PassResult::Next;
}

// A note from a musical keyboard plays its piano key at its own octave; the
// octave the keys chose stays.
PassResult actOnInput(Shell& shell, AuditionLoop& loop, float octaveFactor, const InstrumentInput& input) {
  if (input.note) return playPianoKey(shell, input.note->key, input.note->octaveFactor(), loop.length);
  return actOnKey(shell, loop, octaveFactor, input.key);
}

void endActivity(Shell& shell) {
  alreadyReported(closeSong());
  drawFurniture(shell.console);
}

}  // namespace

void runAudition(Shell& shell) {
  Console& console = shell.console;
  const InstrumentKeyIntake intake(console, shell.instrumentKeys, QuitKeys::QAndEscape);
  AuditionLoop loop;
  showSustain(console, Switch::Off);
  showTremolo(console, TremoloText::Off);
  showVibrato(console, Switch::Off);
  showQuitHint(console);
  for (;;) {
    const float octaveFactor = octaveFactorOf(loop.octave);
    showOctave(console, loop.octave);
    showDuration(console, loop.length.durationLabel);
    switch (actOnInput(shell, loop, octaveFactor, readInstrumentInput(shell))) {
      case PassResult::Next:
        break;
      case PassResult::Quit:
        endActivity(shell);
        return;
      case PassResult::AlreadyEnded:
        return;
    }
  }
}

void runAuditionActivity(Shell& shell) {
  drawKeyboardScreen(shell.console);
  runAudition(shell);
}

}  // namespace tunedeck
