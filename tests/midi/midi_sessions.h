#pragma once
// tunedeck played from a MIDI keyboard on a private JACK server and heard
// through a private PulseAudio server, as the MIDI tests and the benchmark
// use it.

#include <string>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/midi/jack_session.h"

namespace tunedeck::midi_testing {

// In one audition session, 0.8 s apart: the L key written to the terminal
// and the note-on of the same A (MIDI 69) written by the keyboard's sender,
// taken in turns, each to the first loud sample on the monitor, in
// milliseconds. Both are measured on the same capture, so whatever its
// timing is off by is off for both. Empty when the session failed (`why`).
struct KeyAndNoteDelays {
  std::vector<double> keyMs;
  std::vector<double> noteMs;
};
KeyAndNoteDelays keyAndNoteToSoundMs(const audio_testing::PulseServer& pulse, const JackServer& jack, int pairs,
                                     std::string& why);

}  // namespace tunedeck::midi_testing
