#include "tests/midi/midi_sessions.h"

#include "tests/audio/sound_sessions.h"

namespace tunedeck::midi_testing {

using std::chrono::milliseconds;
using namespace audio_testing;

std::vector<double> noteOnToSoundMs(const PulseServer& pulse, const JackServer& jack, int notes, std::string& why) {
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
  const auto session = tunedeckInAudition(pulse, folder.path(), jack.clientEnvironment(), why);
  if (!session) return {};
  keepReading(*session, milliseconds(500));
  std::vector<Nanos> sent;
  for (int i = 0; i < notes; ++i) {
    const std::optional<Nanos> at = keyboard.play(69);
    if (!at) {
      why = "the note sender did not answer";
      return {};
    }
    sent.push_back(*at);
    keepReading(*session, milliseconds(800));
  }
  const std::vector<double> delays = delaysToSoundMs(capture.stop(), sent);
  if (delays.size() != sent.size()) why = "some notes were not heard";
  return delays;
}

}  // namespace tunedeck::midi_testing
