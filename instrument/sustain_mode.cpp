#include "instrument/sustain_mode.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "instrument/keyboard_notes.h"
#include "instrument/instrument_keys.h"
#include "instrument/keyboard_screen.h"
#include "instrument/recorded_notes.h"
#include "shell/furniture.h"

namespace tunedeck {
namespace {

// Keys 8 and 9 differ from the audition loop's, and 0 selects nothing here;
// keys 1-7 are the plain lengths.
constexpr std::array<DurationKey, 2> kSustainDurationKeys{{
    {'8', {12.0f, "1/3     "}},
    {'9', {6.0f, "1/6     "}},
}};

// The upper C is held with its own base frequency at the unchanged factor,
// which lands one hertz above the audition loop's doubled C in octaves 4 and 5.
constexpr float kUpperCSustainBase = 65.425f;

// A vibrato tick sounds half the octave factor higher and is written as the
// base raised by 1.5 %, both in single precision.
constexpr float kVibratoRaise = 1.015f;

// Below this nothing is held: vibrato needs a sounding note.
constexpr float kLowestHeldFrequency = 36.0f;

constexpr float kLowestFactor = 1 << kLowestOctave;
constexpr float kHighestFactor = 1 << kHighestOctave;
constexpr float kTick = 1.0f;

struct HeldNote {
  float sustainBase = 0;       // 0: silence
  float sustainFrequency = 0;  // sustainBase x its factor
  // The octave factor of a note from a musical keyboard, held at its own
  // octave; 0: the mode's factor.
  float noteFactor = 0;
  bool tremoloOn = false;
  bool vibratoOn = false;

  void silence() {
    sustainBase = 0;
    noteFactor = 0;
  }
  float factor(float octaveFactor) const { return noteFactor > 0 ? noteFactor : octaveFactor; }
};

// 2, 4, 8, 16, 32 show as octave 1-5.
int octaveOf(float octaveFactor) {
  int octave = kLowestOctave;
  for (float factor = kLowestFactor; factor < octaveFactor; factor *= 2) ++octave;
  assert(octave <= kHighestOctave);
  return octave;
}

// Sounds one tick and writes its record; false when the activity cannot go on.
bool playTick(Shell& shell, int frequency, NoteRecord record) {
  if (shell.tones.sound(frequency, kTick) == Outcome::Ended) return false;
  return recordWhenRecording(shell, record) != Outcome::Ended;
}

// One step of the step loop: the tremolo's silent tick, the vibrato's raised
// tick and the tick of the held note, as far as they apply. Each sound call
// returns as its tick starts, so the step takes one to three ticks.
bool playStep(Shell& shell, const HeldNote& held, float octaveFactor) {
  if (held.tremoloOn && !playTick(shell, 0, {0, octaveFactor, kTick})) return false;
  if (held.vibratoOn && held.sustainFrequency > kLowestHeldFrequency) {
    const int raised = wholeHertz(held.sustainFrequency + octaveFactor / 2);
    if (!playTick(shell, raised, {held.sustainBase * kVibratoRaise, octaveFactor, kTick})) return false;
  }
  return playTick(shell, wholeHertz(held.sustainFrequency), {held.sustainBase, octaveFactor, kTick});
}

// Nothing stays lit and nothing sounds until a space; every other key is dropped.
void pause(Console& console, KeyReading reading) {
  // Q is one of the keys dropped here, so it jumps no queue.
  const InstrumentKeyIntake intake(console, reading, QuitKeys::None);
  resetNoteNames(console);
  resetKeys(console);
  while (readInstrumentKey(console, reading) != " ") {
  }
}

void endActivity(Shell& shell) {
  alreadyReported(closeSong());
  shell.console.setColor(0, 0);
  shell.console.cls();
  drawFurniture(shell.console);
}

void leaveForAudition(Console& console) {
  showSustain(console, Switch::Off);
  showTremolo(console, TremoloText::Off);
  showVibrato(console, Switch::Off);
}

enum class KeyResult { Stay, Leave, Quit };

void holdPianoKey(Console& console, HeldNote& held, PianoKey key, float noteFactor) {
  markNote(console, key);
  held.sustainBase = key == PianoKey::UpperC ? kUpperCSustainBase : pianoKeyInfo(key).baseFrequency;
  held.noteFactor = noteFactor;
}

KeyResult actOnKey(Shell& shell, const std::string& key, HeldNote& held, float& octaveFactor, NoteLength& length) {
  Console& console = shell.console;
  if (const std::optional<PianoKey> piano = pianoKeyFor(key)) {
    holdPianoKey(console, held, *piano, 0);
  } else if (const std::optional<NoteLength> chosen = lengthForKey(kSustainDurationKeys, key)) {
    length = *chosen;
  } else if (key == " ") {
    pause(console, shell.instrumentKeys);
    held.silence();
  } else if (key == "A") {
    octaveFactor = std::min(octaveFactor * 2, kHighestFactor);
    held.silence();
  } else if (key == "Z") {
    octaveFactor = std::max(octaveFactor / 2, kLowestFactor);
    held.silence();
  } else if (key == "W") {
    held.tremoloOn = !held.tremoloOn;
    showTremolo(console, held.tremoloOn ? TremoloText::SwitchedOn : TremoloText::SwitchedOff);
  } else if (key == "X") {
    held.vibratoOn = !held.vibratoOn;
    showVibrato(console, held.vibratoOn ? Switch::On : Switch::Off);
  } else if (key == "S") {
    return KeyResult::Leave;
  } else if (key == "Q") {
    return KeyResult::Quit;
  }
  return KeyResult::Stay;
}

// A note from a musical keyboard is held at its own octave until the next key or note.
KeyResult actOnInput(Shell& shell, const InstrumentInput& input, HeldNote& held, float& octaveFactor,
                     NoteLength& length) {
  if (!input.note) return actOnKey(shell, input.key, held, octaveFactor, length);
  holdPianoKey(shell.console, held, input.note->key, input.note->octaveFactor());
  return KeyResult::Stay;
}

}  // namespace

SustainExit runSustainMode(Shell& shell, float octaveFactor, NoteLength& length) {
  // Esc does nothing here, so only Q ends the activity ahead of the keys waiting.
  const InstrumentKeyIntake intake(shell.console, shell.instrumentKeys, QuitKeys::QOnly);
  showSustain(shell.console, Switch::On);
  HeldNote held;
  for (;;) {
    showOctave(shell.console, octaveOf(octaveFactor));
    // The step loop never waits for the keyboard: sound paces it. The ticks
    // of the step in which a key arrives still play the old note.
    InstrumentInput input;
    do {
      input = pollInstrumentInput(shell);
      if (!playStep(shell, held, held.factor(octaveFactor))) {
        endActivity(shell);
        return SustainExit::ActivityEnded;
      }
    } while (input.empty());

    switch (actOnInput(shell, input, held, octaveFactor, length)) {
      case KeyResult::Stay:
        break;
      case KeyResult::Leave:
        leaveForAudition(shell.console);
        return SustainExit::BackToAudition;
      case KeyResult::Quit:
        endActivity(shell);
        return SustainExit::ActivityEnded;
    }
    held.sustainFrequency = held.sustainBase * held.factor(octaveFactor);
  }
}

}  // namespace tunedeck
