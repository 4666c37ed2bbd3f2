// What the programs say about their sound, and what the audio libraries may
// not say: under a file-size limit with a sound server running both programs
// start and play (libpulse's shared memory must not end them), an export
// beyond the limit is one failed write; without any server tunerun says
// what is wrong with the song before anything about the sound, and no line
// of ALSA, SDL or libpulse reaches its standard error.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/audio/real_sound.h"
#include "tests/audio/sound_sessions.h"
#include "tests/e2e/e2e_support.h"
#include "tests/pty/pty_harness.h"

namespace tunedeck::audio_testing {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPatience{10'000};

class SoundMessages : public ::testing::Test {
 protected:
  std::filesystem::path writeSong(const std::string& name, int records) const {
    const std::filesystem::path song = folder_.path() / name;
    std::ofstream out(song, std::ios::binary);
    for (int i = 0; i < records; ++i) out << "55,8,9\r\n";
    return song;
  }

  // Runs tunerun without a terminal, in the folder, to its end: its status.
  std::optional<pty::ExitStatus> runTunerun(const std::vector<std::string>& arguments, const Environment& environment,
                                            const std::string& limit = {}) {
    std::string command = "cd \"$1\" && shift && ";
    if (!limit.empty()) command += "ulimit -f " + limit + " && ";
    command += "exec \"$@\"";
    std::vector<std::string> argv{
        "/bin/sh", "-c", command, "sh", folder_.path().string(), pty::builtProgram("tunerun").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::filesystem::remove(errorsPath());
    ChildProcess child(argv, environment, -1, errorsPath());
    return child.wait(kPatience);
  }

  std::string errorsPath() const { return (folder_.path() / ".errors").string(); }
  std::string errors() const {
    std::ifstream in(errorsPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  SessionFolder folder_{"messages"};
};

// libpulse's pool of shared memory is larger than 100 blocks; the limit is
// met there first, before any song is written.
TEST_F(SoundMessages, FileSizeLimitWithAServerRunning) {
  PulseServer server;
  if (!server.running()) GTEST_SKIP() << "no private PulseAudio server: " << server.failure();

  pty::LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "ulimit -f 100 && exec \"$0\"", pty::builtProgram("tunedeck").string()};
  options.workingFolder = folder_.path();
  options.environment = server.clientEnvironment();
  auto session = e2e::startAtMenu(options);
  ASSERT_TRUE(session);
  session->send(pty::keys::kEscape);
  EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();

  writeSong("short.sng", 1);
  EXPECT_EQ(runTunerun({"short.sng"}, server.clientEnvironment(), "100"), pty::exitedWith(0)) << errors();
  EXPECT_EQ(errors(), "");
  // 40 records are 27 s of sound, 2.6 MB of WAV.
  writeSong("long.sng", 40);
  EXPECT_EQ(runTunerun({"-o", "long.wav", "long.sng"}, server.clientEnvironment(), "100"), pty::exitedWith(1))
      << errors();
  EXPECT_EQ(errors(), "tunerun: long.wav: File too large\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "long.wav"));
}

// One line of the program's own, whatever SDL's words for the device are.
struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string_view begins;
  std::string_view ends;
};

// No server anywhere and SDL free to try each of its drivers, ALSA's among
// them: only the program's own line.
TEST_F(SoundMessages, TunerunSaysTheSongFirstAndNothingOfTheLibraries) {
  writeSong("short.sng", 1);
  const Environment nowhere{{"SDL_AUDIODRIVER", ""},
                            {"XDG_RUNTIME_DIR", folder_.path().string()},
                            {"HOME", folder_.path().string()},
                            {"PULSE_SERVER", "unix:" + (folder_.path() / "no-server").string()}};
  const MessageCase cases[] = {
      {"missing song", {"nonexist.sng"}, 1, "tunerun: nonexist.sng: File not found", "File not found"},
      {"no device", {"short.sng"}, 0, "tunerun: No sound (", "): playing silently."},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(runTunerun(c.arguments, nowhere), pty::exitedWith(c.status)) << c.name;
    std::string said = errors();
    ASSERT_FALSE(said.empty()) << c.name;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ", one line: " << said;
    said.pop_back();
    EXPECT_TRUE(said.starts_with(c.begins)) << c.name << ": " << said;
    EXPECT_TRUE(said.ends_with(c.ends)) << c.name << ": " << said;
  }
}

// On a screen the notice waits until the screen is given back, and is said once.
struct ScreenCase {
  const char* program;
  std::vector<std::string> arguments;
  bool endsAtTheMenu;  // tunedeck: Esc at the Main menu; tunerun ends by itself
};

TEST_F(SoundMessages, ScreenProgramsSayTheNoticeAfterTheScreen) {
  writeSong("short.sng", 1);
  const ScreenCase cases[] = {
      {"tunedeck", {}, true},
      {"tunerun", {"short.sng"}, false},
  };
  for (const ScreenCase& c : cases) {
    pty::LaunchOptions options;
    options.program = pty::builtProgram(c.program);
    options.arguments = c.arguments;
    options.workingFolder = folder_.path();
    options.environment = {{"SDL_AUDIODRIVER", "no-such-driver"}};
    std::unique_ptr<pty::PtySession> session;
    if (c.endsAtTheMenu) {
      session = e2e::startAtMenu(options);
      ASSERT_TRUE(session) << c.program;
      session->send(pty::keys::kEscape);
    } else {
      session = std::make_unique<pty::PtySession>(options);
    }
    ASSERT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << c.program << session->screenText();
    const std::string& output = session->output();
    const std::string said = std::string(c.program) + ": No sound (";
    const std::size_t at = output.find(said);
    ASSERT_NE(at, std::string::npos) << c.program << ": " << e2e::visibleTail(output);
    EXPECT_GT(at, output.rfind("\x1b[?1049l")) << c.program << ": " << e2e::visibleTail(output);
    EXPECT_EQ(output.find("No sound (", at + said.size()), std::string::npos) << c.program;
    EXPECT_TRUE(output.ends_with("): playing silently.\r\n")) << c.program << ": " << e2e::visibleTail(output);
  }
}

}  // namespace
}  // namespace tunedeck::audio_testing
