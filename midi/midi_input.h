#pragma once
// A musical keyboard as input: the input port "TUNEDECK" on the ALSA
// sequencer and on JACK (through RtMidi), connected to the MIDI sources
// --midi chose. Its note-ons are posted to the Console's note inbox from
// the MIDI system's own thread.

#include <memory>
#include <vector>

#include "midi/midi_sources.h"
#include "console/console_backend.h"

namespace tunedeck {

class MidiInput {
 public:
  // Opens the port on each MIDI system that runs and connects it. A
  // keyboard bridged from the sequencer to JACK (a2jmidid, PipeWire) shows
  // on both, so sources are connected on the first system that has the
  // ones chosen, the sequencer first; the port stays open on both, for
  // connections made by hand. Without a MIDI system nothing happens, at
  // once and without a word: nothing is printed, whatever fails.
  MidiInput(NoteInbox& inbox, const MidiChoice& choice);
  ~MidiInput();
  MidiInput(const MidiInput&) = delete;
  MidiInput& operator=(const MidiInput&) = delete;

  // Whether a source was connected (false for None, and where none is there).
  bool connected() const { return connected_; }

  struct Port;

 private:
  std::vector<std::unique_ptr<Port>> ports_;
  bool connected_ = false;
};

}  // namespace tunedeck
