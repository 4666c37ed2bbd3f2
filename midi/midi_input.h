#pragma once
// A musical keyboard as input: the input port "TUNEDECK" on the ALSA
// sequencer and on JACK (through RtMidi), connected to the MIDI sources
// --midi chose. Its note-ons are posted to the Console's note inbox from
// the MIDI system's own thread.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "midi/midi_sources.h"
#include "console/console_backend.h"

namespace tunedeck {

// How long start-up waits for the MIDI systems: opening a port on a server
// that answers takes milliseconds, one that is stopped or hung never answers.
inline constexpr Nanos kMidiAnswerBound = std::chrono::seconds(1);

// Told after the screen when the MIDI systems did not answer in time.
inline constexpr const char* kMidiDidNotAnswer = "MIDI did not answer within a second: no musical keyboard plays";

class MidiInput {
 public:
  // Opens the port on each MIDI system that runs and connects it. A
  // keyboard bridged from the sequencer to JACK (a2jmidid, PipeWire) shows
  // on both, so sources are connected on the first system that has the
  // ones chosen, the sequencer first; the port stays open on both, for
  // connections made by hand. Without a MIDI system nothing happens, at
  // once and without a word: nothing is printed, whatever fails.
  // The systems are opened on a thread of their own, which takes no signal,
  // and waited for up to `patience`: a server that is stopped or hung holds
  // only that thread. What it opens after the wait still plays.
  MidiInput(NoteInbox& inbox, const MidiChoice& choice, Nanos patience = kMidiAnswerBound);
  // Closes the ports; a thread still waiting for a MIDI system is left
  // behind, and what it opens later posts nothing.
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  // Whether the MIDI systems answered within the patience (true for None).
  bool answered() const { return answered_; }
  // Whether a source was connected within the patience (false for None,
  // and where none is there).
  bool connected() const { return connected_; }

  struct Port;
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread opener_;
  bool answered_ = true;
  bool connected_ = false;
};

}  // namespace tunedeck
