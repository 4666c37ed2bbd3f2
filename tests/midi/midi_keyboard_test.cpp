// A MIDI keyboard plays tunedeck for real: a private JACK server on the
// dummy driver, a keyboard played by a python3-jack-client sender, tunedeck
// in a pseudo-terminal recording what it plays into current.sng and heard
// through a private PulseAudio server. The ALSA sequencer path needs the
// kernel's sequencer device, which the machine may lack (see midi_tests).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/audio/sound_sessions.h"
#include "tests/e2e/e2e_support.h"
#include "tests/midi/jack_session.h"

namespace tunedeck::midi_testing {
namespace {

using std::chrono::milliseconds;
using namespace audio_testing;

constexpr milliseconds kPatience{10'000};
// A quarter note and its gap are 11.25 ticks, 618 ms.
constexpr milliseconds kQuarterAndGap{800};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the text after the first `skip` of them.
std::vector<std::string> linesAfter(const std::string& text, std::size_t skip) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
  return lines;
}

class MidiKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jack.running()) GTEST_SKIP() << "no private JACK server: " << jack.failure();
    if (!pulse.running()) GTEST_SKIP() << "no private PulseAudio server: " << pulse.failure();
    ASSERT_TRUE(keyboard.ready()) << "the note sender did not start (python3-jack-client?)";
  }
  const JackServer jack;
  const PulseServer pulse;
  NoteSender keyboard{jack, "keyboard"};
  const SessionFolder folder{"midi_keyboard"};
};

// Each note plays its key at its own octave: middle C, the upper C at
// octave 5, the lowest C, 127 folded to G at octave 5, 0 folded to C at
// octave 1; then the F key at the keys' octave, 3; then in sustain mode a
// note held at octave 5 until S.
TEST_F(MidiKeyboard, NotesAreRecordedAndHeardAsTheirKeysAtTheirOwnOctaves) {
  MonitorCapture capture(pulse);
  ASSERT_TRUE(capture.waitUntilStreaming(milliseconds(5000))) << "the sink's monitor does not stream";
  pty::LaunchOptions options;
  options.program = pty::builtProgram("tunedeck");
  options.workingFolder = folder.path();
  options.environment = pulse.clientEnvironment(20);
  const Environment jackEnvironment = jack.clientEnvironment();
  options.environment.insert(options.environment.end(), jackEnvironment.begin(), jackEnvironment.end());
  const auto session = e2e::startAtMenu(options);
  ASSERT_TRUE(session);
  session->send("r");
  ASSERT_TRUE(session->waitForText(11, 35, " RECORDING... ", kPatience)) << session->screenText();
  const std::string connections = jack.connections();
  EXPECT_NE(connections.find("TUNEDECK:TUNEDECK\n   keyboard:out"), std::string::npos) << connections;
  ASSERT_TRUE(keyboard.awaitConnectionTo("TUNEDECK:TUNEDECK")) << connections;

  for (const int note : {60, 96, 36, 127, 0}) {
    ASSERT_TRUE(keyboard.play(note)) << note;
    keepReading(*session, kQuarterAndGap);
  }
  // The G note (127) lit G's name; the octave field still shows 3.
  EXPECT_EQ(session->rowText(15, 24, 26), " 3 ");
  session->send("f");
  keepReading(*session, kQuarterAndGap);
  session->send("s");
  ASSERT_TRUE(session->waitForText(14, 35, "Sustain ON ", kPatience));
  ASSERT_TRUE(keyboard.play(84));
  keepReading(*session, milliseconds(600));
  session->send("s");
  ASSERT_TRUE(session->waitForText(14, 35, "Sustain OFF", kPatience));
  keepReading(*session, milliseconds(300));
  session->send("q");
  ASSERT_TRUE(e2e::waitForMenu(*session));
  keepReading(*session, milliseconds(300));
  const CapturedSound sound = capture.stop();

  const std::string song = fileText(folder.path() / "current.sng");
  const std::string audition = "32.7,8,9\r\n32.7,64,9\r\n32.7,2,9\r\n49,32,9\r\n32.7,2,9\r\n32.7,8,9\r\n";
  ASSERT_EQ(song.substr(0, audition.size()), audition) << song;
  // Sustain mode: silent ticks until the note is read, then one record per
  // tick it is held, at its own octave's factor.
  const std::vector<std::string> ticks = linesAfter(song, 6);
  std::size_t silent = 0;
  while (silent < ticks.size() && ticks[silent] == "0,8,1\r") ++silent;
  EXPECT_GE(silent, 1u) << song;
  EXPECT_GE(ticks.size() - silent, 5u) << song;
  for (std::size_t i = silent; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], "32.7,32,1\r") << "tick " << i;

  // Heard after the start-up tune's ten notes: each note its pitch, split
  // from the next by its gap.
  const std::vector<SampleRange> parts = soundingParts(sound.samples, kCaptureRate / 100);
  const std::vector<double> pitches{262, 2093, 65, 1568, 65, 262, 1046};
  constexpr std::size_t kTuneNotes = 10;
  ASSERT_EQ(parts.size(), kTuneNotes + pitches.size());
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    const SampleRange& part = parts[kTuneNotes + i];
    EXPECT_NEAR(pitchOf(sound.samples, part, kCaptureRate), pitches[i], pitches[i] * 0.01) << "note " << i;
    if (i + 1 < pitches.size()) {
      EXPECT_NEAR(part.seconds(kCaptureRate), 9 / 18.2, 0.01) << "note " << i;
    }
  }
}

// --midi=none opens no port; a source named that is not there is told in
// one line before the screen is taken.
TEST_F(MidiKeyboard, NoneOpensNoPortAndAMissingSourceIsToldInOneLine) {
  pty::LaunchOptions options;
  options.program = pty::builtProgram("tunedeck");
  options.workingFolder = folder.path();
  options.environment = jack.clientEnvironment();
  options.arguments = {"--midi=none"};
  {
    const auto session = e2e::startAtMenu(options);
    ASSERT_TRUE(session);
    EXPECT_EQ(jack.connections().find("TUNEDECK"), std::string::npos) << jack.connections();
  }
  options.arguments = {"--midi=piano"};
  pty::PtySession refused(options);
  const std::optional<pty::ExitStatus> status = refused.waitForExit(kPatience);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, pty::exitedWith(1));
  EXPECT_EQ(refused.output(), "tunedeck: no MIDI source matches \"piano\"\r\n");
}

}  // namespace
}  // namespace tunedeck::midi_testing
