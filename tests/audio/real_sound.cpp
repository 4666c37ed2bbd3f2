/*
 * Starts a private sound server in a temporary folder, records its sink's monitor, and turns the
 * recording into samples placed on the steady clock. PulseServer polls until the server answers
 * and keeps the reason in failure_ when it does not; its environment leads clients to that server.
 * MonitorCapture reads parec's output through a pipe on a second thread, which shares the samples
 * and arrival times with callers under a mutex. Busy processes, a dropout log and percentile
 * figures serve the tests and benchmarks around a capture.
 */
#include "tests/audio/real_sound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace tunedeck::audio_testing {
namespace {

using std::chrono::milliseconds;

// A busy loop the scheduler cannot tell from a compiler's.
[[noreturn]] void spin() {
  // Volatile makes each store a side effect, so the compiler must keep the loop.
  volatile std::uint64_t counter = 0;
  for (;;) counter = counter + 1;
}

// Runs a command to its end (bounded) and tells whether it succeeded.
bool succeeds(const std::vector<std::string>& argv, const Environment& environment) {
  ChildProcess child(argv, environment);
  return child.wait(milliseconds(3000)) == test_support::exitedWith(0);
}

}  // namespace

const char* nameOf(ServerKind kind) { return kind == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire"; }

const char* nameOf(ClientPath path) {
  switch (path) {
    case ClientPath::PulseStream:
      return "PulseStream";
    case ClientPath::SdlPipeWire:
      return "SdlPipeWire";
    case ClientPath::AlsaPulsePlugin:
      return "AlsaPulsePlugin";
  }
  return "";
}

PulseServer::PulseServer(ServerKind kind) : kind_(kind) {
  char folder[] = "/tmp/tunedeck-sound-XXXXXX";
  // mkdtemp writes the chosen name into the array itself. On failure folder_ stays empty, which
  // tells the destructor there is nothing to remove.
  if (::mkdtemp(folder) == nullptr) {
    failure_ = "cannot make a runtime folder";
    return;
  }
  folder_ = folder;
  // ALSA programs read the .asoundrc in HOME, which is this folder.
  std::ofstream(folder_ + "/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  start();
}

// Launches the server, then polls about every 50 ms; an empty failure_ at the end is what
// running() reports as success. The 10 s limit is checked only between polls, and one poll may
// itself wait on two pactl calls of up to 3 s each.
void PulseServer::start() {
  failure_.clear();
  const ServerKind kind = kind_;
  const Environment environment = clientEnvironment();
  try {
    if (kind == ServerKind::PulseAudio) {
      startPulseAudio(environment);
    } else {
      startPipeWire(environment);
    }
  } catch (const std::exception& error) {
    failure_ = error.what();
    return;
  }
  // startPipeWire() reports a missing program through failure_ without throwing; returning here
  // keeps that message from being replaced below.
  if (!failure_.empty()) return;
  const Nanos until = steadyNow() + milliseconds(10'000);
  while (steadyNow() < until) {
    if (!server_.running()) {
      failure_ = std::string(nameOf(kind)) + " ended at its start (see " + folder_ +
                 "/server.log; are Debian's packages installed?)";
      return;
    }
    // For PipeWire an answer alone is not enough: polling goes on until "capture" is also accepted
    // as the default sink.
    if (succeeds({"pactl", "info"}, environment) &&
        (kind == ServerKind::PulseAudio || succeeds({"pactl", "set-default-sink", "capture"}, environment))) {
      // /dev/zero never ends and zero bytes are silence in s16le, so this plays until keeper_ is
      // stopped.
      keeper_ = ChildProcess({"pacat", "--playback", "-d", "capture", "--raw", "--format=s16le", "--rate=48000",
                              "--channels=1", "--latency-msec=20", "/dev/zero"},
                             environment);
      return;
    }
    ::usleep(50'000);
  }
  failure_ = std::string(nameOf(kind)) + " did not answer within 10 s";
}

// With -n the default script is not loaded, so the sink and the socket come from the two -L
// modules; the idle time of -1 keeps the server up without clients.
void PulseServer::startPulseAudio(const Environment& environment) {
  // As root PulseAudio warns and still runs a per-user server.
  server_ = ChildProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no", "--disallow-exit",
                          "-L", "module-null-sink sink_name=capture rate=48000 channels=1", "-L",
                          "module-native-protocol-unix auth-anonymous=1"},
                         environment, -1, folder_ + "/server.log");
}

void PulseServer::startPipeWire(const Environment& environment) {
  for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session"}) {
    if (!succeeds({"sh", "-c", std::string("command -v ") + program}, environment)) {
      failure_ = std::string(program) + " is not installed";
      return;
    }
  }
  // XDG_CONFIG_HOME is folder_/config, so PipeWire finds this drop-in there. The temporary stream
  // closes at the end of its statement, before the server starts.
  const std::string confD = folder_ + "/config/pipewire/pipewire.conf.d";
  std::filesystem::create_directories(confD);
  std::ofstream(confD + "/capture-sink.conf") << R"(context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = "capture"
      media.class = Audio/Sink
      audio.position = [ MONO ]
      audio.rate = 48000
      monitor.channel-volumes = true
      object.linger = true
    }
  }
]
)";
  // The session manager and the pulse protocol need the graph first.
  server_ = ChildProcess(
      {"dbus-run-session", "--", "sh", "-c", "pipewire & sleep 0.5; wireplumber & sleep 0.5; pipewire-pulse & wait"},
      environment, -1, folder_ + "/server.log");
}

// The folder is kept, so the socket path and environments handed out earlier stay valid for the
// new server.
bool PulseServer::restartAfterKill() {
  signalServer(SIGKILL);
  keeper_.stop();
  server_.stop();
  start();
  return running();
}

PulseServer::~PulseServer() {
  keeper_.stop();
  signalServer(SIGCONT);  // a frozen server can end as asked
  server_.stop();
  if (!folder_.empty()) {
    // The error_code overload reports failures instead of throwing, which a destructor must not
    // do. Removal comes after both stops because the server logs into this folder.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void PulseServer::signalServer(int signal) {
  // kill() with pid 0 would signal the caller's whole process group, and -1 nearly every process,
  // hence the guard.
  if (server_.pid() > 0) ::kill(server_.pid(), signal);
}

Environment PulseServer::clientEnvironment(int queuedMs, ClientPath path) const {
  // No SDL driver named: the programs' own stream; the floor program's SDL
  // takes its first driver, pulseaudio.
  const char* driver = path == ClientPath::PulseStream ? "" : path == ClientPath::SdlPipeWire ? "pipewire" : "alsa";
  Environment environment{{"XDG_RUNTIME_DIR", folder_},
                          {"XDG_CONFIG_HOME", folder_ + "/config"},
                          {"HOME", folder_},
                          {"PULSE_SERVER", "unix:" + socketPath()},
                          {"SDL_AUDIODRIVER", driver},
                          {"TUNEDECK_SOUND_LOG", folder_ + "/sound.log"}};
  if (queuedMs > 0) environment.emplace_back("PULSE_LATENCY_MSEC", std::to_string(queuedMs));
  return environment;
}

// Joins the matching lines with "; " and passes over others. A log that does not exist yet reads
// as no dropouts.
std::string PulseServer::dropouts() const {
  std::ifstream log(folder_ + "/sound.log");
  std::string dropouts;
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with("underflow") || line.starts_with("ran dry") || line.starts_with("late buffers")) {
      dropouts += (dropouts.empty() ? "" : "; ") + line;
    }
  }
  return dropouts;
}

void PulseServer::forgetDropouts() const { std::ofstream(folder_ + "/sound.log", std::ios::trunc); }

void noteRepeatedRun(const std::string& why) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string line =
      std::string(test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "?") + ": " + why;
  std::cout << "[ REPEATED ] " << line << std::endl;
  if (const char* path = std::getenv("TUNEDECK_REPEATED_RUNS"); path != nullptr && *path != '\0') {
    std::ofstream(path, std::ios::app) << line << "\n";
  }
}

void PulseServer::useInThisProcess() const {
  for (const auto& [name, value] : clientEnvironment()) ::setenv(name.c_str(), value.c_str(), 1);
}

// Takes the earliest start that the blocks in the window imply, since delay can only make a block
// late. With 48000 samples arrived by 11.02 s and 52800 by 11.11 s, the starts are 10.02 s and
// 10.01 s, so 10.01 s is returned.
Nanos CapturedSound::startAround(Nanos moment) const {
  std::optional<Nanos> best;
  for (const Arrival& arrival : arrivals) {
    if (arrival.time < moment || arrival.time > moment + std::chrono::seconds(1)) continue;
    const Nanos start =
        arrival.time - Nanos(static_cast<std::int64_t>(static_cast<double>(arrival.samples) * 1e9 / kCaptureRate));
    if (!best || start < *best) best = start;
  }
  return best.value_or(firstSampleTime);
}

MonitorCapture::MonitorCapture(const PulseServer& server) {
  const Environment environment = server.clientEnvironment();
  int pipeFds[2];
  // O_CLOEXEC keeps other launched programs from inheriting the write end, which would hold the
  // pipe open after parec ends.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  recorder_ = ChildProcess({"parec", "-d", "capture.monitor", "--format=s16le", "--rate=48000", "--channels=1", "--raw",
                            "--latency-msec=50"},
                           environment, pipeFds[1]);
  ::close(pipeFds[1]);
  // The thread owns the read end and closes it. This process's write end is already closed, so the
  // reader sees end of file once parec is gone.
  reader_ = std::thread([this, fd = pipeFds[0]] { readAll(fd); });
}

// Destroying a std::thread that is still joinable would terminate the program.
MonitorCapture::~MonitorCapture() { stop(); }

void MonitorCapture::readAll(int fd) {
  std::vector<std::int16_t> block(4096);
  std::size_t carry = 0;  // a byte of a sample split between reads
  unsigned char half = 0;
  for (;;) {
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    // If a read brings 5 bytes, two samples are stored and the fifth byte is kept in half; it goes
    // first here, and the next read lands behind it.
    if (carry) bytes[0] = half;
    const ssize_t got = ::read(fd, bytes + carry, block.size() * 2 - carry);
    // Taken before the lock, so waiting for a snapshot() in progress does not count as delay.
    const Nanos arrived = steadyNow();
    if (got <= 0) break;
    const std::size_t total = carry + static_cast<std::size_t>(got);
    const std::size_t whole = total / 2;
    carry = total % 2;
    if (carry) half = bytes[total - 1];
    const std::lock_guard lock(mutex_);
    pcm_.insert(pcm_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(whole));
    // The block's last sample sounded no later than it arrived: the
    // earliest arrival of all bounds the capture's timing best.
    const std::int64_t offset =
        arrived.count() - static_cast<std::int64_t>(static_cast<double>(pcm_.size()) * 1e9 / kCaptureRate);
    // haveOffset_ is needed because the initial 0 would otherwise beat every positive offset.
    if (!haveOffset_ || offset < bestOffsetNanos_) bestOffsetNanos_ = offset;
    haveOffset_ = true;
    arrivals_.push_back({arrived, pcm_.size()});
    streaming_ = true;
  }
  ::close(fd);
}

bool MonitorCapture::waitUntilStreaming(milliseconds timeout) {
  const Nanos until = steadyNow() + timeout;
  while (!streaming_ && steadyNow() < until) ::usleep(5000);
  return streaming_;
}

// The recorder must end first: that closes the pipe and lets readAll() return, while joining
// earlier would wait on a running capture. The joinable() check allows the destructor to call this
// again.
CapturedSound MonitorCapture::stop() {
  recorder_.stop();
  if (reader_.joinable()) reader_.join();
  return snapshot();
}

std::size_t MonitorCapture::sampleCount() {
  const std::lock_guard lock(mutex_);
  return pcm_.size();
}

CapturedSound MonitorCapture::snapshot() {
  const std::lock_guard lock(mutex_);
  CapturedSound sound;
  sound.samples.reserve(pcm_.size());
  // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
  for (const std::int16_t sample : pcm_) sound.samples.push_back(static_cast<float>(sample) / 32768.0f);
  sound.firstSampleTime = Nanos(bestOffsetNanos_);
  sound.arrivals = arrivals_;
  return sound;
}

BusyLoad::BusyLoad(std::chrono::seconds bound, int processes) {
  const int count = processes > 0 ? processes : 2 * static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  for (int i = 0; i < count; ++i) {
    loops_.push_back(ChildProcess::forked([bound]() -> int {
      // Ends itself even if the test that started it never comes back.
      ::signal(SIGALRM, SIG_DFL);
      ::alarm(static_cast<unsigned>(bound.count()));
      // spin() never returns; SIGALRM's default action ends the process. alarm(0) arms nothing, so
      // the bound must be at least one second.
      spin();
    }));
  }
}

// Interpolates linearly between neighbouring sorted values: for 10, 20, 30, 40 the median's place
// is 1.5, giving 25, and the 90th percentile's is 2.7, giving 37. Empty input gives zeros.
Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    const double place = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(place);
    // Capped at the last index, so a single value is its own neighbour.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (place - static_cast<double>(below)) * (values[above] - values[below]);
  };
  return {at(0.5), at(0.9)};
}

}  // namespace tunedeck::audio_testing
