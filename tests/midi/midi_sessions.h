#pragma once
// tunedeck played from a MIDI keyboard on a private JACK server and heard
// through a private PulseAudio server, as the MIDI tests and the benchmark
// use it.

#include <string>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/midi/jack_session.h"

namespace tunedeck::midi_testing {

// Note-on of A (MIDI 69) written by the sender -> first loud sample on the
// monitor, in milliseconds, for `notes` notes 0.8 s apart in the audition
// activity; empty when the session failed (`why` says where).
std::vector<double> noteOnToSoundMs(const audio_testing::PulseServer& pulse, const JackServer& jack, int notes,
                                    std::string& why);

}  // namespace tunedeck::midi_testing
