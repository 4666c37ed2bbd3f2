// A sound server that stops answering, and the programs going on without
// it: a private PulseAudio frozen with SIGSTOP (its socket still accepts), or
// killed and its socket taken by one that listens and never replies. The
// programs go on silently after about a second, say so once, keep their keys
// and end at once on a signal. A server killed and started again is found
// again after a silence.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"
#include "tests/e2e/e2e_support.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {
namespace {

using namespace std::chrono_literals;
using pty::LaunchOptions;
using pty::PtySession;

constexpr std::string_view kNoAnswerNotice =
    "No sound (the sound device did not answer within a second): playing silently.";
// Far beyond the second the programs wait, far below the half minute a
// stalled server held them before.
constexpr std::chrono::milliseconds kPromptly{5'000};

// A socket that accepts connections (the kernel does, into its backlog) and
// never says a word.
class SilentSocket {
 public:
  explicit SilentSocket(const std::string& path) : path_(path) {
    ::unlink(path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ =
        fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 64) == 0;
  }
  ~SilentSocket() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  bool listening() const { return listening_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
};

enum class Stall { FrozenServer, SilentSocket };

struct StallCase {
  const char* name;
  Stall stall;
  // A frozen server leaves an open device hanging; a killed one only ends
  // its stream, so its stall is met when the program connects.
  bool hangsAnOpenDevice;
};

class StalledServer : public ::testing::TestWithParam<StallCase> {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "no private PulseAudio server: " << server_.failure();
  }

  // From here on the server accepts and never answers.
  void stall() {
    if (GetParam().stall == Stall::FrozenServer) {
      server_.signalServer(SIGSTOP);
      return;
    }
    server_.signalServer(SIGKILL);
    std::this_thread::sleep_for(100ms);
    socket_ = std::make_unique<SilentSocket>(server_.socketPath());
    ASSERT_TRUE(socket_->listening()) << "cannot listen on " << server_.socketPath();
  }

  LaunchOptions tunedeck() const {
    LaunchOptions options;
    options.program = pty::builtProgram("tunedeck");
    options.workingFolder = folder_.path();
    options.environment = server_.clientEnvironment();
    return options;
  }

  // tunerun without a terminal on a song of `records` records 55,8,9 (0.6 s each).
  ChildProcess tunerun(int records) {
    const std::filesystem::path song = folder_.path() / "song.sng";
    std::ofstream out(song, std::ios::binary);
    for (int i = 0; i < records; ++i) out << "55,8,9\r\n";
    out.close();
    return ChildProcess({pty::builtProgram("tunerun").string(), song.string()}, server_.clientEnvironment(), -1,
                        errorsPath());
  }

  std::string errorsPath() const { return (folder_.path() / "errors.txt").string(); }
  std::string errors() const {
    std::ifstream in(errorsPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void expectTerminalGivenBack(const PtySession& session) {
    EXPECT_FALSE(session.alternateScreen());
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_TRUE(pty::sameModes(session.currentModes(), session.originalModes()));
  }

  PulseServer server_;
  SessionFolder folder_{"stalled"};
  std::unique_ptr<SilentSocket> socket_;
};

// A frozen server stalls the device still open from the start-up tune, whose
// close must not hold the exit; a silent socket stalls the start.
TEST_P(StalledServer, EscAtTheMenuEndsPromptly) {
  if (!GetParam().hangsAnOpenDevice) stall();
  auto session = e2e::startAtMenu(tunedeck());
  ASSERT_TRUE(session);
  if (GetParam().hangsAnOpenDevice) stall();
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPromptly), pty::exitedWith(0)) << session->screenText();
  expectTerminalGivenBack(*session);
}

// The device closed after a second of silence; the next note finds the
// server stalled, plays silently after a second, and the keys go on.
TEST_P(StalledServer, NoteAfterSilenceGoesOnSilently) {
  auto session = e2e::startAtMenu(tunedeck());
  ASSERT_TRUE(session);
  session->waitUntil([] { return false; }, 2500ms);
  stall();
  session->send("a");
  ASSERT_TRUE(session->waitForText(14, 35, "Sustain OFF", kPromptly)) << session->screenText();
  session->send("l");
  session->send("q");
  ASSERT_TRUE(e2e::waitForMenu(*session, kPromptly)) << session->screenText();
  session->send(pty::keys::kEscape);
  ASSERT_EQ(session->waitForExit(kPromptly), pty::exitedWith(0)) << session->screenText();
  expectTerminalGivenBack(*session);
  // Said once, after the terminal is given back.
  const std::string& output = session->output();
  const std::string line = "tunedeck: " + std::string(kNoAnswerNotice);
  const std::size_t said = output.find(line);
  ASSERT_NE(said, std::string::npos) << e2e::visibleTail(output);
  EXPECT_EQ(output.find(kNoAnswerNotice, said + line.size()), std::string::npos) << e2e::visibleTail(output);
  EXPECT_GT(said, output.rfind("\x1b[?1049l")) << e2e::visibleTail(output);
}

TEST_P(StalledServer, TunerunPlaysAShortSongSilently) {
  stall();
  const auto started = steadyNow();
  ChildProcess player = tunerun(1);
  ASSERT_EQ(player.wait(10'000ms), pty::exitedWith(0)) << errors();
  // 0.6 s of song and the second given to the device.
  EXPECT_LT(steadyNow() - started, kPromptly);
  EXPECT_EQ(errors(), "tunerun: " + std::string(kNoAnswerNotice) + "\n");
}

TEST_P(StalledServer, SigtermEndsTunerunAtOnce) {
  stall();
  ChildProcess player = tunerun(8);
  std::this_thread::sleep_for(500ms);  // while it waits for the device
  ::kill(player.pid(), SIGTERM);
  const std::optional<pty::ExitStatus> ended = player.wait(kPromptly);
  EXPECT_TRUE(ended && e2e::endedBy(*ended, SIGTERM)) << errors();
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledServer,
                         ::testing::Values(StallCase{"FrozenServer", Stall::FrozenServer, true},
                                           StallCase{"SilentSocket", Stall::SilentSocket, false}),
                         [](const auto& each) { return std::string(each.param.name); });

// A server that is killed and started again is found again: the device
// closes after a second of silence and the next note opens it on the new one.
TEST(RestartedServer, NoteAfterSilenceSoundsThroughTheNewServer) {
  PulseServer server;
  if (!server.running()) GTEST_SKIP() << "no private PulseAudio server: " << server.failure();
  const SessionFolder folder("restarted");
  LaunchOptions options;
  options.program = pty::builtProgram("tunedeck");
  options.workingFolder = folder.path();
  options.environment = server.clientEnvironment();
  auto session = e2e::startAtMenu(options);
  ASSERT_TRUE(session);
  session->send("a");
  ASSERT_TRUE(session->waitForText(14, 35, "Sustain OFF", kPromptly)) << session->screenText();
  ASSERT_TRUE(server.restartAfterKill()) << server.failure();
  session->waitUntil([] { return false; }, 2000ms);
  MonitorCapture capture(server);
  ASSERT_TRUE(capture.waitUntilStreaming(5000ms));
  session->waitUntil([] { return false; }, 300ms);
  session->send("l");
  session->waitUntil([] { return false; }, 1500ms);
  const CapturedSound sound = capture.stop();
  const std::vector<SampleRange> parts = soundingParts(sound.samples, kCaptureRate / 100);
  ASSERT_FALSE(parts.empty()) << "the note was not heard";
  EXPECT_GT(parts.front().seconds(kCaptureRate), 0.3) << "a quarter note, 9 ticks";
  session->send("q");
  ASSERT_TRUE(e2e::waitForMenu(*session, kPromptly)) << session->screenText();
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPromptly), pty::exitedWith(0));
}

}  // namespace
}  // namespace tunedeck::audio_testing
