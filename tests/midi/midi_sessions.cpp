/*
 * Measures how long a typed key and a MIDI note each take to be heard: one capture runs while both
 * are played alternately, and their send times are matched against it afterwards.
 */
#include "tests/midi/midi_sessions.h"

#include "tests/audio/sound_sessions.h"

namespace tunedeck::midi_testing {

using std::chrono::milliseconds;
using namespace audio_testing;

KeyAndNoteDelays keyAndNoteToSoundMs(const PulseServer& pulse, const JackServer& jack, int pairs, std::string& why) {
  const SessionFolder folder("midi_notes");
  NoteSender keyboard(jack, "keyboard");
  if (!keyboard.ready()) {
    why = "the note sender did not start (python3-jack-client?)";
    return {};
  }
  MonitorCapture capture(pulse);
  if (!capture.waitUntilStreaming(milliseconds(5000))) {
    why = "the sink's monitor does not stream";
    return {};
  }
  // The sender is already up, so its port is there to be connected when the program starts.
  const auto session = tunedeckInAudition(pulse, folder.path(), jack.clientEnvironment(), why);
  if (!session) return {};
  if (!keyboard.awaitConnectionTo("TUNEDECK:TUNEDECK")) {
    why = "tunedeck's port was not connected to the keyboard";
    return {};
  }
  keepReading(*session, milliseconds(500));
  std::vector<Nanos> keys;
  std::vector<Nanos> notes;
  for (int i = 0; i < pairs; ++i) {
    session->send("l");
    keys.push_back(steadyNow());
    // Outlasts a quarter note and its gap, 618 ms, so each sound starts from silence; three pairs
    // take about 4.8 s.
    keepReading(*session, milliseconds(800));
    const std::optional<Nanos> at = keyboard.play(69);
    if (!at) {
      why = "the note sender did not answer";
      return {};
    }
    notes.push_back(*at);
    keepReading(*session, milliseconds(800));
  }
  const CapturedSound sound = capture.stop();
  KeyAndNoteDelays delays{delaysToSoundMs(sound, keys), delaysToSoundMs(sound, notes)};
  // Unlike the earlier failures, this returns the partial delays along with the reason, so a
  // filled result alone does not mean success.
  if (delays.keyMs.size() != keys.size() || delays.noteMs.size() != notes.size()) why = "some were not heard";
  return delays;
}

}  // namespace tunedeck::midi_testing
