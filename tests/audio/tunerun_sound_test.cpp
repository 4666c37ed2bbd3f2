// tunerun without a terminal, heard through a real audio server: a private
// PulseAudio started by the test with a null sink whose monitor is captured.
// The song's tones come out at their pitches with the gap between them, and
// SIGTERM cuts a sounding tone at once. Skipped, saying why, where the server
// cannot start.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace tunedeck::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
// Louder than this is sound; the square wave's level is about 6500.
constexpr int kSoundLevel = 500;

// A process the test started, ended by its id when the test is done.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& command, const std::vector<std::string>& environment,
        const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&& other) noexcept {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  void signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
  }
  // Waits for the end; the wait status, or nothing when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (pid_ > 0) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  void stop() {
    if (pid_ <= 0) return;
    signal(SIGTERM);
    if (!wait(2s)) {
      signal(SIGKILL);
      wait(2s);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::vector<std::int16_t> samplesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

// A stretch of sound between silences, with its pitch from its rising zero crossings.
struct Heard {
  double startSeconds;
  double seconds;
  double hertz;
};

// Silence is a run of quiet samples of 20 ms or more: longer than the half
// period of any tone of the songs, and than a dropout of the device (which
// is not what these tests are about). The pitch is the median of its periods,
// counted from low to high with hysteresis, so neither a dropout nor the
// ringing of the band-limited edges around zero at a tone's ends moves it.
std::vector<Heard> heardTones(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kSilentRun = kRate / 50;
  std::vector<Heard> heard;
  std::size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && std::abs(samples[i]) < kSoundLevel) ++i;
    if (i == samples.size()) break;
    const std::size_t start = i;
    std::size_t last = i;
    std::vector<std::size_t> rises;
    bool low = false;
    for (; i < samples.size() && i - last < kSilentRun; ++i) {
      if (std::abs(samples[i]) >= kSoundLevel) last = i;
      if (samples[i] <= -kSoundLevel) low = true;
      if (low && samples[i] >= kSoundLevel) {
        low = false;
        rises.push_back(i);
      }
    }
    // Spans of ten periods, for a tenth of a sample's resolution.
    constexpr std::size_t kSpan = 10;
    std::vector<std::size_t> spans;
    for (std::size_t k = 0; k + kSpan < rises.size(); ++k) spans.push_back(rises[k + kSpan] - rises[k]);
    double hertz = 0;
    if (!spans.empty()) {
      std::nth_element(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2), spans.end());
      hertz = static_cast<double>(kRate * kSpan) / static_cast<double>(spans[spans.size() / 2]);
    }
    heard.push_back({static_cast<double>(start) / kRate, static_cast<double>(last + 1 - start) / kRate, hertz});
  }
  return heard;
}

std::string describe(const std::vector<Heard>& heard) {
  std::string text;
  for (const Heard& h : heard) {
    text += "\n  at " + std::to_string(h.startSeconds) + " s for " + std::to_string(h.seconds) + " s, " +
            std::to_string(h.hertz) + " Hz";
  }
  return text;
}

class TunerunSound : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    runtime_ = folder_ / "runtime";
    std::filesystem::create_directories(runtime_);
    environment_ = {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + runtime_.string(), "PATH=/usr/bin:/bin",
                    "LANG=C.UTF-8"};
    for (const char* tool : {"/usr/bin/pulseaudio", "/usr/bin/pactl", "/usr/bin/parec", "/usr/bin/pacat"}) {
      if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed (Debian pulseaudio, pulseaudio-utils)";
    }
    server_ = Child({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no",
                     "-L", "module-null-sink sink_name=capture rate=48000", "-L", "module-native-protocol-unix"},
                    environment_);
    if (!serverAnswers()) GTEST_SKIP() << "the PulseAudio server did not start";
    // An idle null sink renders nothing: a client playing silence keeps its monitor streaming.
    keepAlive_ = Child({"/usr/bin/pacat", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "/dev/zero"},
                       environment_);
    capture_ = folder_ / "capture.raw";
    recorder_ = Child({"/usr/bin/parec", "-d", "capture.monitor", "--format=s16le", "--rate=48000", "--channels=1",
                       "--raw", "--latency-msec=5"},
                      environment_, capture_.string());
    if (!captureGrowsBy(200ms, 10s)) GTEST_SKIP() << "the capture of the null sink did not start";
  }

  void TearDown() override {
    recorder_.stop();
    keepAlive_.stop();
    server_.stop();
    ProgramTest::TearDown();
  }

  bool serverAnswers() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      Child info({"/usr/bin/pactl", "info"}, environment_);
      const std::optional<int> status = info.wait(5s);
      if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::uintmax_t captureBytes() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(capture_, error);
    return error ? 0 : size;
  }

  // Waits until the capture holds `length` more of sound time than now.
  bool captureGrowsBy(std::chrono::milliseconds length, std::chrono::milliseconds patience) {
    const std::uintmax_t target = captureBytes() + static_cast<std::uintmax_t>(length.count()) * kRate * 2 / 1000;
    const auto until = std::chrono::steady_clock::now() + patience;
    while (captureBytes() < target) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  bool somethingHeard() const {
    for (const std::int16_t sample : samplesOf(capture_)) {
      if (std::abs(sample) >= kSoundLevel) return true;
    }
    return false;
  }

  // tunerun on the song, without a terminal, sounding through the test's server.
  Child startTunerun(const std::string& song) {
    std::vector<std::string> environment = environment_;
    environment.push_back("SDL_AUDIODRIVER=pulseaudio");
    const std::string program = pty::builtProgram("tunerun").string();
    return Child({program, (folder_ / song).string()}, environment);
  }

  std::filesystem::path runtime_;
  std::filesystem::path capture_;
  std::vector<std::string> environment_;
  Child server_;
  Child keepAlive_;
  Child recorder_;
};

TEST_F(TunerunSound, PlaysTheTonesAndTheGapThroughTheSoundDevice) {
  // 440 Hz and 784 Hz for 9 ticks each, each followed by a quarter gap.
  writeFile("two.sng", "55,8,9\r\n49,16,9\r\n");
  Child tunerun = startTunerun("two.sng");
  const std::optional<int> status = tunerun.wait(10s);
  ASSERT_TRUE(status && WIFEXITED(*status)) << "tunerun did not end";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ASSERT_TRUE(captureGrowsBy(300ms, 5s));
  const std::vector<Heard> heard = heardTones(samplesOf(capture_));
  SCOPED_TRACE("heard:" + describe(heard));
  ASSERT_EQ(heard.size(), 2u) << "two tones apart";
  constexpr double kTone = 9 / 18.2;
  for (std::size_t i = 0; i < 2; ++i) {
    // Within 3%: half a semitone off is a wrong note; less is the stream
    // following the clock on a loaded machine, not this program's doing.
    const double hertz = i == 0 ? 440 : 784;
    EXPECT_NEAR(heard[i].hertz, hertz, 0.03 * hertz) << "tone " << i;
    EXPECT_NEAR(heard[i].seconds, kTone, 0.015) << "tone " << i;
  }
  // The gap: a quarter of 9 ticks, in the generator's 1/22-tick steps (50/22).
  EXPECT_NEAR(heard[1].startSeconds - heard[0].startSeconds - heard[0].seconds, (50.0 / 22) / 18.2, 0.015);
}

TEST_F(TunerunSound, SigtermCutsTheSoundingTone) {
  std::string song;
  for (int i = 0; i < 10; ++i) song += "55,8,36\r\n";  // two-second tones
  writeFile("long.sng", song);
  Child tunerun = startTunerun("long.sng");
  // Once the tone is heard, let it sound a little, then end the program.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!somethingHeard() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(somethingHeard()) << "no sound came";
  std::this_thread::sleep_for(300ms);
  tunerun.signal(SIGTERM);
  const std::optional<int> status = tunerun.wait(5s);
  ASSERT_TRUE(status) << "tunerun did not end";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  // Listen on for longer than the sound could last if it had not been cut.
  ASSERT_TRUE(captureGrowsBy(800ms, 5s));
  const std::vector<std::int16_t> samples = samplesOf(capture_);
  const std::vector<Heard> heard = heardTones(samples);
  ASSERT_FALSE(heard.empty());
  const Heard& last = heard.back();
  EXPECT_GE(last.seconds, 0.25) << "the tone sounded before the signal";
  EXPECT_LT(last.seconds, 1.5) << "a two-second tone was cut";
  const double silentAfter = static_cast<double>(samples.size()) / kRate - last.startSeconds - last.seconds;
  EXPECT_GT(silentAfter, 0.6) << "the sound stopped with the program";
}

}  // namespace
}  // namespace tunedeck::e2e
