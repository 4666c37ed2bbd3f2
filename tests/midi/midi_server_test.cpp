// tunedeck beside a JACK server that misbehaves: one that is stopped (as a
// hung server) holds neither the start nor the end, and a keyboard that
// floods the port takes no room from the computer's keys.

#include <gtest/gtest.h>
#include <signal.h>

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

class MidiServerTrouble : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jack.running()) GTEST_SKIP() << "no private JACK server: " << jack.failure();
  }
  pty::LaunchOptions options() const {
    pty::LaunchOptions launch;
    launch.program = pty::builtProgram("tunedeck");
    launch.workingFolder = folder.path();
    const Environment jackEnvironment = jack.clientEnvironment();
    launch.environment.insert(launch.environment.end(), jackEnvironment.begin(), jackEnvironment.end());
    return launch;
  }
  const JackServer jack;
  const SessionFolder folder{"midi_server_trouble"};
};

// With the server stopped the Main menu still comes, every way out ends the
// program, and leaving it says that MIDI did not answer.
TEST_F(MidiServerTrouble, AStoppedServerHoldsNeitherTheStartNorTheEnd) {
  struct Case {
    const char* name;
    const char* keys;  // typed at the Main menu, or nothing
    int signal;        // sent instead, or 0
    pty::ExitStatus end;
  };
  const Case cases[] = {
      {"Esc", "\x1b", 0, pty::exitedWith(0)},
      {"Ctrl-C", "\x03", 0, pty::killedBy(SIGINT)},
      {"SIGTERM", nullptr, SIGTERM, pty::killedBy(SIGTERM)},
  };
  jack.freeze();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = e2e::startAtMenu(options());
    ASSERT_TRUE(session);
    if (c.keys) session->send(c.keys);
    if (c.signal) session->sendSignal(c.signal);
    EXPECT_EQ(session->waitForExit(kPatience), c.end) << session->screenText();
    if (c.end == pty::exitedWith(0)) {
      EXPECT_NE(session->output().find("tunedeck: MIDI did not answer within a second"), std::string::npos)
          << e2e::visibleTail(session->output());
    }
  }
  jack.thaw();
}

// About a thousand notes a second into the port: the Main menu still takes
// R at once, recording takes Q, and the notes that could be played were
// recorded.
TEST_F(MidiServerTrouble, AFloodOfNotesLeavesTheKeysAlone) {
  NoteSender keyboard(jack, "flood");
  ASSERT_TRUE(keyboard.ready()) << "the note sender did not start (python3-jack-client?)";
  const auto session = e2e::startAtMenu(options());
  ASSERT_TRUE(session);
  // The port connected itself to every source there is, the flood's included.
  // 256 frames at 48 kHz: 187.5 cycles a second, 6 notes in each.
  ASSERT_TRUE(keyboard.flood(60, 6));
  keepReading(*session, milliseconds(300));
  session->send("r");
  ASSERT_TRUE(session->waitForText(1, 27, " Press (Q) to quit this mode ", kPatience)) << session->screenText();
  keepReading(*session, milliseconds(1000));
  session->send("q");
  ASSERT_TRUE(e2e::waitForMenu(*session)) << session->screenText();
  const std::optional<long> flooded = keyboard.stopFlood();
  ASSERT_TRUE(flooded);
  EXPECT_GT(*flooded, 1000);
  session->send("\x1b");
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
  std::ifstream song(folder.path() / "current.sng", std::ios::binary);
  std::stringstream text;
  text << song.rdbuf();
  // Recording, not audition: middle C at the keys' octave, recorded while
  // the flood went on.
  EXPECT_NE(text.str().find("32.7,8,9\r\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tunedeck::midi_testing
