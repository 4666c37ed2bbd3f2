#include "midi/midi_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tests/midi/jack_session.h"

namespace tunedeck {
namespace {

using midi_testing::JackServer;
using midi_testing::NoteSender;
using std::chrono::milliseconds;

constexpr const char* kPort = "TUNEDECK:TUNEDECK";

void useInThisProcess(const midi_testing::Environment& environment) {
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
}

// The notes posted to the inbox, as the Console's backend would take them on its doorbell.
class Notes {
 public:
  explicit Notes(NoteInbox& inbox) : inbox_(inbox) {
    inbox_.setDoorbell([this] { rung_.notify_all(); });
  }
  ~Notes() { inbox_.setDoorbell({}); }
  Notes(const Notes&) = delete;
  Notes& operator=(const Notes&) = delete;

  // Waits until `count` notes came or the time is up; the notes that came.
  std::vector<int> waitFor(std::size_t count, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (taken_.size() < count) {
      lock.unlock();
      std::vector<InputEvent> events;
      inbox_.takeInto(events);
      lock.lock();
      for (const InputEvent& event : events) taken_.push_back(event.note);
      if (taken_.size() >= count || rung_.wait_until(lock, until) == std::cv_status::timeout) break;
    }
    std::vector<InputEvent> events;
    inbox_.takeInto(events);
    for (const InputEvent& event : events) taken_.push_back(event.note);
    return taken_;
  }

 private:
  NoteInbox& inbox_;
  std::mutex mutex_;
  std::condition_variable rung_;
  std::vector<int> taken_;
};

// With neither a sequencer device nor a JACK server, opening is quiet:
// RtMidi, ALSA's library and JACK's each have something to say otherwise.
TEST(MidiInput, WithoutAMidiSystemNothingIsPrinted) {
  useInThisProcess({{"JACK_DEFAULT_SERVER", "tunedeck-no-such-server-" + std::to_string(::getpid())},
                    {"JACK_NO_START_SERVER", "1"}});
  const std::filesystem::path errors =
      std::filesystem::temp_directory_path() / ("tunedeck-midi-stderr-" + std::to_string(::getpid()));
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  bool connected = false;
  {
    NoteInbox inbox;
    const MidiInput input(inbox, MidiChoice{});
    connected = input.connected();
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(errors);
  std::stringstream printed;
  printed << in.rdbuf();
  std::filesystem::remove(errors);
  EXPECT_EQ(printed.str(), "");
  if (!std::filesystem::exists("/dev/snd/seq")) {
    EXPECT_FALSE(connected);
  }
}

class JackMidi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.running()) GTEST_SKIP() << "no private JACK server: " << server.failure();
    useInThisProcess(server.clientEnvironment());
  }
  JackServer server;
  NoteInbox inbox;
};

TEST_F(JackMidi, ThePortTakesNoteOnsFromEverySourceThereIs) {
  NoteSender first(server, "keys-one");
  NoteSender second(server, "keys-two");
  ASSERT_TRUE(first.ready() && second.ready()) << "the senders did not start (python3-jack-client?)";
  Notes notes(inbox);
  const MidiInput input(inbox, MidiChoice{});
  EXPECT_TRUE(input.connected());
  const std::string connections = server.connections();
  EXPECT_NE(connections.find("TUNEDECK:TUNEDECK\n   keys-"), std::string::npos) << connections;
  // The port's own connections are made on the server; notes go through once they are in force.
  ASSERT_TRUE(first.awaitConnectionTo(kPort) && second.awaitConnectionTo(kPort)) << server.connections();
  ASSERT_TRUE(first.play(60));
  ASSERT_TRUE(second.play(127));
  ASSERT_TRUE(first.play(0));
  // The note-offs that followed each are not taken.
  EXPECT_EQ(notes.waitFor(4, milliseconds(1000)), (std::vector<int>{60, 127, 0}));
}

TEST_F(JackMidi, ANamedSourceIsTheOnlyOneConnectedAndOthersCanConnectByHand) {
  NoteSender first(server, "keys-one");
  NoteSender second(server, "keys-two");
  ASSERT_TRUE(first.ready() && second.ready()) << "the senders did not start (python3-jack-client?)";
  Notes notes(inbox);
  const MidiInput input(inbox, midiChoiceNamed("KEYS-TWO"));
  EXPECT_TRUE(input.connected());
  ASSERT_TRUE(second.awaitConnectionTo(kPort)) << server.connections();
  ASSERT_TRUE(first.play(61));
  ASSERT_TRUE(second.play(62));
  EXPECT_EQ(notes.waitFor(1, milliseconds(3000)), (std::vector<int>{62}));
  // A keyboard plugged in later is connected to the port by hand.
  NoteSender later(server, "keys-later");
  ASSERT_TRUE(later.ready());
  ASSERT_TRUE(later.connectTo(kPort)) << server.connections();
  // On a busy machine the server may carry the connection into its graph
  // some cycles after it lists it: the note is played until one goes through.
  std::vector<int> heard;
  for (int tries = 0; tries < 20 && heard.size() < 2; ++tries) {
    ASSERT_TRUE(later.play(63));
    heard = notes.waitFor(2, milliseconds(250));
  }
  ASSERT_GE(heard.size(), 2u) << server.connections();
  EXPECT_EQ(heard.front(), 62);
  EXPECT_TRUE(std::all_of(heard.begin() + 1, heard.end(), [](int note) { return note == 63; }))
      << "only the later keyboard's notes came after the named one's";
}

TEST_F(JackMidi, NoneOpensNoPortAndAMissingNameConnectsNothing) {
  NoteSender sender(server, "keys-one");
  ASSERT_TRUE(sender.ready());
  {
    const MidiInput input(inbox, midiChoiceNamed("none"));
    EXPECT_FALSE(input.connected());
    EXPECT_EQ(server.connections().find("TUNEDECK"), std::string::npos) << server.connections();
  }
  const MidiInput input(inbox, midiChoiceNamed("no such keyboard"));
  EXPECT_FALSE(input.connected());
  EXPECT_NE(server.connections().find("TUNEDECK:TUNEDECK"), std::string::npos) << server.connections();
}

// A server that does not answer holds the opening only up to the patience;
// the port it opens once it answers again still plays.
TEST_F(JackMidi, AStoppedServerIsWaitedForOnlyUpToThePatience) {
  NoteSender sender(server, "keys-one");
  ASSERT_TRUE(sender.ready());
  Notes notes(inbox);
  server.freeze();
  const MidiInput input(inbox, MidiChoice{}, milliseconds(200));
  EXPECT_FALSE(input.answered());
  EXPECT_FALSE(input.connected());
  server.thaw();
  std::string connections;
  for (int i = 0; i < 100 && connections.find("TUNEDECK:TUNEDECK\n   keys-one") == std::string::npos; ++i) {
    ::usleep(20'000);
    connections = server.connections();
  }
  ASSERT_NE(connections.find("TUNEDECK:TUNEDECK\n   keys-one"), std::string::npos) << connections;
  ASSERT_TRUE(sender.play(64));
  EXPECT_EQ(notes.waitFor(1, milliseconds(3000)), (std::vector<int>{64}));
}

// JACK's library would leave its shared files cut short under a low
// file-size limit, hanging every JACK client after it: there JACK is left
// alone, and a write beyond the limit does not end the program.
TEST_F(JackMidi, UnderALowFileSizeLimitJackIsLeftAlone) {
  NoteSender sender(server, "keys-one");
  ASSERT_TRUE(sender.ready());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const MidiInput input(inbox, MidiChoice{});
    ::_exit(input.connected() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "connected to JACK under the limit";
}

// The sequencer path is built and opened the same way; it needs the
// kernel's sequencer device to be shown.
TEST(MidiInput, OnTheAlsaSequencerThePortOpens) {
  if (!std::filesystem::exists("/dev/snd/seq"))
    GTEST_SKIP() << "no ALSA sequencer device (/dev/snd/seq) on this machine: the sequencer path is built, not run";
  NoteInbox inbox;
  const MidiInput input(inbox, midiChoiceNamed("none of the sources"));
  std::ifstream clients("/proc/asound/seq/clients");
  std::stringstream text;
  text << clients.rdbuf();
  EXPECT_NE(text.str().find("\"TUNEDECK\""), std::string::npos) << text.str();
}

}  // namespace
}  // namespace tunedeck
